#!/usr/bin/env bash
# The Debian package as a shop meets it: made with cpack from this build,
# inspected with dpkg-deb, installed with apt-get into this machine, a queue
# made on the installed PPDs the way the README's install step makes it, the
# sample receipt printed through it to the installed tillprint-virtual, the
# service unit checked and its command lines run, then the package purged and
# every file of it gone.
#
# It installs into the system's own folders (it runs alone, see
# CMakeLists.txt), but the cupsd it prints through is one of its own on a free
# loopback port, reading the system's filter and model folders where the
# package put the driver; the system's cupsd is not touched.
source "$TILLPRINT_SOURCE_DIR/tests/cups/lib.sh"

need_private_cupsd dpkg-dev
need_programs cpack dpkg-deb dpkg apt-get ss curl
if dpkg-query -W -f='${Status}' tillprint 2>/dev/null | grep -q 'install ok installed'; then
  skip "a tillprint package is installed on this machine already; this test installs and purges its own (apt-get purge tillprint first)"
fi

make_work_dir
installed=
old_state=
# The package goes again whatever happens, before the processes are stopped.
finish() {
  local status=$?
  if [ -n "$old_state" ] && [ "$(cat /var/lib/tillprint-app.state 2>/dev/null)" = "$old_state" ]; then
    rm -f /var/lib/tillprint-app.state
  fi
  if [ -n "$installed" ]; then
    flock "${TMPDIR:-/tmp}/tillprint-deps.lock" apt-get purge -y -qq tillprint >/dev/null 2>&1 || true
  fi
  cleanup
  exit "$status"
}
trap finish EXIT

apt_locked() {
  DEBIAN_FRONTEND=noninteractive flock "${TMPDIR:-/tmp}/tillprint-deps.lock" apt-get "$@" >"$WORK/apt.log" 2>&1 ||
    { cat "$WORK/apt.log"; fail "apt-get $*"; }
}

# --- made and inspected
cpack -G DEB --config "$TILLPRINT_BUILD_DIR/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack could not make the package"; }
debs=("$WORK"/pkg/tillprint_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single tillprint_*.deb: ${debs[*]}"
deb=${debs[0]}
note "made $(basename "$deb") ($(stat -c %s "$deb") bytes)"

contents=$(dpkg-deb -c "$deb")
# "-rwxr-xr-x root/root ... ./usr/bin/x" as "-rwxr-xr-x root/root /usr/bin/x"
listing=$(awk '{ path = $6; sub(/^\./, "", path); print $1, $2, path }' <<<"$contents")
expect_entry() {
  grep -qxF -e "$1" <<<"$listing" || { echo "$listing" >&2; fail "the package lacks: $1"; }
}
expect_entry "-rwxr-xr-x root/root /usr/lib/cups/filter/tillprint"
for program in tillprint-app tillprint-preview tillprint-virtual; do
  expect_entry "-rwxr-xr-x root/root /usr/bin/$program"
done
# Every PPD the build made, where cups-driverd looks for models.
ppds=()
for ppd in "$TILLPRINT_PPD_BUILD_DIR"/*.ppd; do
  ppds+=("$(basename "$ppd")")
  expect_entry "-rw-r--r-- root/root /usr/share/cups/model/tillprint/$(basename "$ppd")"
done
[ ${#ppds[@]} -ge 4 ] || fail "the build made ${#ppds[@]} PPDs"
expect_entry "-rw-r--r-- root/root /lib/systemd/system/tillprint-app.service"
for page in man1/tillprint-app.1.gz man1/tillprint-preview.1.gz man1/tillprint-virtual.1.gz man8/tillprint.8.gz \
  man8/tillprint-image.8.gz man8/tillprint-text.8.gz man8/tillprint-pdf.8.gz; do
  expect_entry "-rw-r--r-- root/root /usr/share/man/$page"
done
expect_entry "-rw-r--r-- root/root /usr/share/doc/tillprint/examples/receipt.pdf"
expect_entry "-rw-r--r-- root/root /usr/share/doc/tillprint/docs/printer-application.md"
others=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$others" ] || fail "files not owned by root:"$'\n'"$others"
# Nothing of the tests or the build tools.
stray=$(grep -E '_test|fake_backend|loopback_capture|png2raster|fuzz|/usr/local/|/include/' <<<"$listing" || true)
[ -z "$stray" ] || fail "the package carries what is not for a shop:"$'\n'"$stray"
note "contents: $(grep -c '^-' <<<"$listing") files, each owned by root"

control=$(dpkg-deb -f "$deb")
echo "$control" | sed 's/^/    /'
[ "$(dpkg-deb -f "$deb" Package)" = tillprint ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libcups2 libpappl1 libpng16-16 cups-filters; do
  grep -qE "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
dpkg-deb -I "$deb" postrm | grep -q 'purge' || fail "the package has no postrm that handles a purge"

# The unit as packaged: loopback only, its state folder, restarted on failure,
# stopped with the program's own shutdown.
dpkg-deb -x "$deb" "$WORK/unpacked"
unit=$WORK/unpacked/lib/systemd/system/tillprint-app.service
unit_value() { sed -n "s/^$1=//p" "$unit"; }
exec_start=$(unit_value ExecStart)
exec_stop=$(unit_value ExecStop)
[[ $exec_start == "/usr/bin/tillprint-app server "* ]] || fail "ExecStart: $exec_start"
grep -q -- '-o listen-hostname=localhost ' <<<"$exec_start " || fail "ExecStart does not keep the app on loopback: $exec_start"
! grep -qE '0\.0\.0\.0|listen-hostname=\*|::\]' "$unit" || fail "the unit opens the app to the network"
[ "$exec_stop" = "/usr/bin/tillprint-app shutdown" ] || fail "ExecStop: $exec_stop"
[ "$(unit_value StateDirectory)" = tillprint-app ] || fail "StateDirectory: $(unit_value StateDirectory)"
grep -q -- '-o spool-directory=/var/lib/tillprint-app/' <<<"$exec_start" || fail "the spool is not in the state folder"
[ "$(unit_value Restart)" = on-failure ] || fail "Restart: $(unit_value Restart)"
[ "$(unit_value WantedBy)" = multi-user.target ] || fail "WantedBy: $(unit_value WantedBy)"
note "unit: $exec_start"

# --- installed
# A state file where the package kept it when its server ran as root moves
# into the state folder, readable by the service's user alone.
if [ ! -e /var/lib/tillprint-app.state ] && [ ! -e /var/lib/tillprint-app ]; then
  old_state="# an older package's state $$"
  echo "$old_state" >/var/lib/tillprint-app.state
  chmod 0644 /var/lib/tillprint-app.state
fi
apt_locked install -y -qq "$deb"
installed=yes
dpkg-query -W -f='${Status} ${Version}\n' tillprint | grep -q '^install ok installed ' || fail "dpkg does not list tillprint as installed"
mapfile -t files < <(dpkg -L tillprint | while read -r path; do [ -d "$path" ] || echo "$path"; done)
for path in "${files[@]}"; do [ -e "$path" ] || fail "$path is listed by dpkg but missing"; done
note "installed: ${#files[@]} files"
filter=/usr/lib/cups/filter/tillprint
[ "$(stat -c '%a %U' "$filter")" = "755 root" ] || fail "filter mode and owner $(stat -c '%a %U' "$filter"), CUPS wants 755 root"
for program in tillprint-preview tillprint-virtual; do
  "$program" --help >"$WORK/help.txt" || fail "$program --help exits $?"
  grep -q "^usage: $program " "$WORK/help.txt" || fail "$program --help: $(cat "$WORK/help.txt")"
done
if command -v man >/dev/null; then
  for page in tillprint-app tillprint-preview tillprint-virtual tillprint tillprint-image tillprint-text tillprint-pdf; do
    man -w "$page" >/dev/null 2>&1 || fail "man finds no page for $page"
  done
fi

# The service's own user: lp for USB printers, lpadmin for the control socket.
getent passwd tillprint-app >/dev/null || fail "the package made no tillprint-app user"
groups=" $(id -nG tillprint-app) "
for group in tillprint-app lp lpadmin; do
  [[ $groups == *" $group "* ]] || fail "tillprint-app is not in group $group:$groups"
done
[ "$(stat -c '%a %U' /var/lib/tillprint-app)" = "700 tillprint-app" ] ||
  fail "the state folder is $(stat -c '%a %U' /var/lib/tillprint-app), not 700 tillprint-app"
if [ -n "$old_state" ]; then
  [ ! -e /var/lib/tillprint-app.state ] || fail "the old state file stayed in /var/lib"
  moved=/var/lib/tillprint-app/tillprint-app.state
  [ "$(cat "$moved" 2>/dev/null)" = "$old_state" ] || fail "the old state file did not move to $moved"
  [ "$(stat -c '%a %U' "$moved")" = "600 tillprint-app" ] || fail "$moved is $(stat -c '%a %U' "$moved")"
  note "the old state file moved into the state folder, 600 tillprint-app"
fi
note "user tillprint-app in groups:$groups"

installed_unit=/lib/systemd/system/tillprint-app.service
cmp -s "$installed_unit" "$unit" || fail "the installed unit is not the packaged one"
if command -v systemd-analyze >/dev/null; then
  # Run where systemd is not the init system too: it reads the unit and checks
  # its programs and manual pages.
  systemd-analyze verify "$installed_unit" >"$WORK/verify.log" 2>&1 || { cat "$WORK/verify.log"; fail "systemd-analyze verify"; }
  grep -v '^$' "$WORK/verify.log" | sed 's/^/    /' || true
  note "systemd-analyze verify: the unit passes"
fi

# The unit's own command lines, as systemd would run them: as its user, with
# no capabilities, no new privileges and its umask, the state and socket in a
# folder of the test's (PAPPL's SNAP_COMMON) and a free port in place of 8631:
# the server listens on loopback only and ExecStop ends it.
need_programs setpriv
app_port=$("$LOOPBACK_CAPTURE" free-port)
app_state=$WORK/app
# Each part execs the next, so the server keeps the PID the shell was given.
as_service=(env SNAP_COMMON="$app_state" HOME=/var/lib/tillprint-app setpriv --reuid=tillprint-app --regid=tillprint-app
  --init-groups --no-new-privs --bounding-set=-all --inh-caps=-all -- sh -c 'umask 0077; exec "$@"' sh)
mkdir -p "$app_state"
chown tillprint-app: "$app_state"
read -ra start_args <<<"${exec_start//server-port=8631/server-port=$app_port}"
start_args=("${start_args[@]//\/var\/lib\/tillprint-app\//$app_state/}")
"${as_service[@]}" "${start_args[@]}" >"$WORK/app.log" 2>&1 &
app_pid=$!
STARTED_PIDS+=("$app_pid")
for ((i = 0; i < 100; i++)); do
  ss -ltnH "sport = :$app_port" | grep -q . && break
  running "$app_pid" || { cat "$WORK/app.log"; fail "the unit's ExecStart ended at once"; }
  sleep 0.1
done
sleep 0.5  # every listener the server makes, not only its first
addresses=$(ss -ltnH "sport = :$app_port" | awk '{ print $4 }' | sort)
note "the unit's server listens on: $(echo $addresses)"
[ -n "$addresses" ] || { cat "$WORK/app.log"; fail "the unit's server does not listen on port $app_port"; }
while read -r address; do
  case $address in
    127.0.0.1:* | "[::1]:"*) ;;
    *) fail "the unit's server listens on $address, beyond loopback" ;;
  esac
done <<<"$addresses"
# libcups makes the server's TLS certificate in the user's home, the state
# folder: the web interface over TLS shows it could.
code=$(curl -sk -o /dev/null -w '%{http_code}' --max-time 20 "https://127.0.0.1:$app_port/" || true)
[ "$code" = 200 ] || { tail -20 "$WORK/app.log"; fail "the unit's server answered $code over TLS"; }
note "the unit's server, run as tillprint-app, answers over TLS"
read -ra stop_args <<<"$exec_stop"
"${as_service[@]}" timeout 20 "${stop_args[@]}" >>"$WORK/app.log" 2>&1 || fail "ExecStop failed: $(tail -5 "$WORK/app.log")"
# PAPPL 1.3.1 notices a shutdown only at the next turn of its main loop, up
# to about 30 s later; a minute is allowed.
stopped_at=$SECONDS
for ((i = 0; i < 650; i++)); do
  running "$app_pid" || break
  sleep 0.1
done
! running "$app_pid" || fail "the server still runs 65 s after ExecStop"
wait "$app_pid" 2>/dev/null || true
forget_pid "$app_pid"
note "ExecStop ended the server within $((SECONDS - stopped_at + 1)) s"

# --- the README's queue step, on the installed driver
start_private_cupsd driverless
models=$(lpinfo -m 2>/dev/null | grep '^tillprint/' || true)
for ppd in "${ppds[@]}"; do
  grep -q "^tillprint/$ppd " <<<"$models" || { echo "$models"; fail "lpinfo -m does not list tillprint/$ppd"; }
done
note "lpinfo -m lists the installed models"

TILLPRINT_VIRTUAL=tillprint-virtual start_operated_virtual printed
[ -n "$virtual_port" ] || fail "the installed tillprint-virtual did not start: $(cat "$WORK/virtual.out")"

lpadmin -p receipt -E -v "socket://127.0.0.1:$virtual_port" -m tillprint/tills80.ppd 2>"$WORK/lpadmin.err" ||
  fail "lpadmin: $(cat "$WORK/lpadmin.err")"
job=$(job_id_of "$(lp -d receipt /usr/share/doc/tillprint/examples/receipt.pdf)")
[ -n "$job" ] || fail "lp gave no job id"
wait_job_completed "$job"
for ((i = 0; i < 100; i++)); do
  grep -q '^job 1: ' "$WORK/virtual.out" && break
  sleep 0.1
done
summary=$(grep '^job 1: ' "$WORK/virtual.out" || true)
note "the printer: $summary"
[[ $summary =~ ^job\ 1:\ [0-9]+\ bytes,\ ([0-9]+)\ bands?, ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] ||
  fail "the printer received no receipt: $(cat "$WORK/virtual.out")"
grep -q ', error at offset' <<<"$summary" && fail "the printer could not read the job: $summary"
# 80 mm paper, 72 mm printed: 576-dot rows; a receipt's share of dots.
bands=$(escpos_outline "$WORK/printed/job-1.bin" | grep 'GS v 0' | head -1)
grep -q '72 bytes' <<<"$bands" || fail "bands not 576 dots wide: $bands"
expect_receipt_dots "the sample receipt" "$WORK/printed/job-1.bin" 500 800
# The installed preview reads the job as the printer did.
tillprint-preview --list "$WORK/printed/job-1.bin" >"$WORK/listing.txt" || fail "tillprint-preview failed on the job"
cmp -s "$WORK/listing.txt" "$WORK/printed/job-1.txt" || fail "the installed preview lists the job otherwise than the printer"
[ -s "$WORK/printed/job-1.png" ] || fail "no picture of the receipt"
exec 7>&-

# --- purged
apt_locked purge -y -qq tillprint
installed=
! dpkg-query -W -f='${Status}' tillprint 2>/dev/null | grep -q 'install ok installed' || fail "tillprint is still installed"
left=()
for path in "${files[@]}"; do [ ! -e "$path" ] || left+=("$path"); done
[ ${#left[@]} = 0 ] || fail "purge left files behind: ${left[*]}"
for dir in /usr/share/cups/model/tillprint /usr/share/doc/tillprint /var/lib/tillprint-app; do
  [ ! -e "$dir" ] || fail "purge left $dir behind"
done
! getent passwd tillprint-app >/dev/null || fail "purge left the tillprint-app user behind"
! getent group tillprint-app >/dev/null || fail "purge left the tillprint-app group behind"
note "purge removed all ${#files[@]} files, the package's folders and its user"
