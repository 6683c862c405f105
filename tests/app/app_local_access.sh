#!/usr/bin/env bash
# tillprint-app as a local user outside its admin group sees it: the control
# socket (mode 0660, the admin group) and the server's own check of the
# peer's credentials refuse such a user's sub-commands and raw requests,
# while a member of the group is served; a device that is not a receipt
# printer's (file://, anything else) is refused by `add`, IPP
# Create-Printer, the web's Add Printer and in the state file; the state
# file is private; and, in a mount namespace of the test's own, a server run
# as root keeps its socket and state in their system places. The users and
# the group are the test's own and go at its end.
source "$(dirname "$0")/app_lib.sh"

[ "$(id -u)" = 0 ] || skip "needs root to make test users"
need_packages cups-ipp-utils curl passwd util-linux python3
need_programs ipptool mkfifo curl useradd groupadd runuser python3 stat unshare

tag=$$
GROUP=tlg$tag
CLERK=tlc$tag
OUTSIDER=tlo$tag
teardown() {
  userdel "$CLERK" 2>/dev/null || true
  userdel "$OUTSIDER" 2>/dev/null || true
  groupdel "$GROUP" 2>/dev/null || true
}

make_work_dir
trap 'cleanup; teardown' EXIT
app_environment
printer_start
groupadd "$GROUP" || fail "groupadd $GROUP"
useradd -M -N -G "$GROUP" -s /usr/sbin/nologin "$CLERK" || fail "useradd $CLERK"
useradd -M -N -s /usr/sbin/nologin "$OUTSIDER" || fail "useradd $OUTSIDER"
app_start -o admin-group="$GROUP"
"$TILLPRINT_APP" add -d receipt -m escpos_80mm -v "socket://127.0.0.1:$PRINTER_PORT" ||
  fail "tillprint-app add refused the printer as root"
SOCKET=$SNAP_COMMON/tillprint-app.sock
REFUSAL="tillprint-app: only root and members of group '$GROUP' may use the printer application's commands."

# A command as USER, in the test's folders.
as_user() {
  local user=$1
  shift
  runuser -u "$user" -- env SNAP_COMMON="$SNAP_COMMON" TMPDIR="$WORK/tmp" HOME="$WORK/home" "$@"
}

# The printers the server has, on one line.
printers() { "$TILLPRINT_APP" printers | sort | tr '\n' ' ' | sed 's/ $//'; }

chmod 1777 "$WORK/tmp"
mkdir -p "$WORK/drop"
printf '\x1b\x70\x00\x19\xfa' >"$WORK/drawer.bin"
[ "$(stat -c '%a %G' "$SOCKET")" = "660 $GROUP" ] ||
  fail "the control socket is $(stat -c '%a %U:%G' "$SOCKET"), not 660 root:$GROUP"

# Each sub-command of a user outside the group is refused with one clear
# line, and no private server is started for that user.
while read -r command; do
  [ -n "$command" ] || continue
  # shellcheck disable=SC2086
  if as_user "$OUTSIDER" "$TILLPRINT_APP" $command >"$WORK/outsider.out" 2>"$WORK/outsider.err"; then
    fail "'$command' as $OUTSIDER succeeded: $(cat "$WORK/outsider.out" "$WORK/outsider.err")"
  fi
  [ "$(head -1 "$WORK/outsider.err")" = "$REFUSAL" ] ||
    fail "'$command' as $OUTSIDER said: $(cat "$WORK/outsider.err")"
done <<EOT
add -d evil -m escpos_80mm -v file://$WORK/drop
add -d other -m escpos_80mm -v socket://127.0.0.1:$PRINTER_PORT
submit -d receipt -o document-format=application/vnd.escpos $WORK/drawer.bin
printers
status -d receipt
EOT
pgrep -u "$OUTSIDER" >/dev/null && fail "a process of $OUTSIDER runs: a private server was started for it"
[ "$(printers)" = receipt ] || fail "the printers are now: $(printers)"
[ -z "$(ls "$WORK/drop")" ] || fail "files were written: $(ls "$WORK/drop")"
note "sub-commands of $OUTSIDER refused"

# A member of the group is served by the same commands.
as_user "$CLERK" "$TILLPRINT_APP" printers >"$WORK/clerk.out" 2>&1 || fail "printers as $CLERK: $(cat "$WORK/clerk.out")"
[ "$(cat "$WORK/clerk.out")" = receipt ] || fail "printers as $CLERK said: $(cat "$WORK/clerk.out")"

# The server's own check, whatever the socket's mode: a raw Print-Job of a
# drawer kick straight to the socket is 403 for the outsider, printed for
# the clerk.
python3 - "$WORK/drawer.bin" >"$WORK/drawer.ipp" <<'EOT'
import struct, sys
def attr(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value
sys.stdout.buffer.write(struct.pack(">BBHI", 2, 0, 2, 1) + b"\x01" + attr(0x47, b"attributes-charset", b"utf-8")
    + attr(0x48, b"attributes-natural-language", b"en") + attr(0x45, b"printer-uri", b"ipp://localhost/ipp/print/receipt")
    + attr(0x42, b"requesting-user-name", b"tester") + attr(0x49, b"document-format", b"application/vnd.escpos")
    + b"\x03" + open(sys.argv[1], "rb").read())
EOT
chmod 0666 "$SOCKET"
raw_print() {
  as_user "$1" curl -s -o /dev/null -w '%{http_code}' --unix-socket "$SOCKET" -H 'Content-Type: application/ipp' \
    --data-binary @"$WORK/drawer.ipp" http://localhost/ipp/print/receipt
}
code=$(raw_print "$OUTSIDER") || true
[ "$code" = 403 ] || fail "a raw Print-Job of $OUTSIDER on the socket was answered $code"
app_log_has "Refused a command on the control socket from user '$OUTSIDER'" || fail "no log line for the refusal"
code=$(raw_print "$CLERK") || true
[ "$code" = 200 ] || fail "a raw Print-Job of $CLERK on the socket was answered $code"
[ "$(hex_of "$(printed_job)")" = "1B 70 00 19 FA" ] || fail "the clerk's drawer kick did not print alone"
[ "$(jobs_kept)" = 1 ] || fail "$(jobs_kept) jobs printed, not the clerk's one"
chmod 0660 "$SOCKET"
note "raw requests on the socket: $OUTSIDER 403, $CLERK printed"

# Devices: a file or an unknown scheme is refused by every way in.
while read -r uri; do
  [ -n "$uri" ] || continue
  "$TILLPRINT_APP" add -d evil -m escpos_80mm -v "$uri" >"$WORK/add.out" 2>&1 && fail "add took $uri"
  grep -q "is not a receipt printer's: use socket://, usb://, dnssd:// or snmp://" "$WORK/add.out" ||
    fail "add of $uri said: $(cat "$WORK/add.out")"
  cat >"$WORK/create.test" <<EOT
{
  OPERATION Create-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri \$uri
  ATTR keyword printer-service-type print
  ATTR keyword smi55357-driver escpos_80mm
  ATTR uri smi55357-device-uri $uri
  GROUP printer-attributes-tag
  ATTR name printer-name evil
  STATUS client-error-attributes-or-values-not-supported
}
EOT
  ipptool -T 10 -tv "ipp://127.0.0.1:$APP_PORT/ipp/system" "$WORK/create.test" >"$WORK/create.out" 2>&1 ||
    { cat "$WORK/create.out" >&2; fail "Create-Printer of $uri was not refused"; }
  token=$(curl -s -c "$WORK/cookies" "http://127.0.0.1:$APP_PORT/addprinter" |
    sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p')
  [ -n "$token" ] || fail "no form token on the Add Printer page"
  curl -s -b "$WORK/cookies" --data-urlencode "session=$token" -d printer_name=evil -d driver_name=escpos_80mm \
    --data-urlencode "device_uri=$uri" "http://127.0.0.1:$APP_PORT/addprinter" >"$WORK/add.html"
  grep -q "The printer was not added: only a receipt printer's device" "$WORK/add.html" ||
    fail "the web's Add Printer of $uri said: $(grep -o '<div class="banner">[^<]*' "$WORK/add.html")"
  [ "$(printers)" = receipt ] || fail "after $uri the printers are: $(printers)"
done <<EOT
file://$WORK/drop
file://$WORK/drop?ext=sh
foo://127.0.0.1/
EOT
[ -z "$(ls "$WORK/drop")" ] || fail "files were written: $(ls "$WORK/drop")"
note "file:// and other devices refused by add, Create-Printer and the web"

# A state file that holds a file:// printer loads the others, not that one.
STATE=$SNAP_COMMON/tillprint-app.state
[ "$(stat -c %a "$STATE")" = 600 ] || fail "the state file is mode $(stat -c %a "$STATE"), not 600"
app_stop
python3 - "$STATE" "file://$WORK/drop?ext=sh" <<'EOT'
import re, sys
path, uri = sys.argv[1], sys.argv[2]
state = open(path).read()
block = re.search(r"<Printer [^\n]*name=\"receipt\".*?</Printer>\n", state, re.S).group(0)
evil = re.sub(r'id="\d+" name="receipt" uri="[^"]*"', 'id="99" name="evil" uri="%s"' % uri, block)
open(path, "w").write(state.replace(block, evil + block))
EOT
grep -q 'name="evil"' "$STATE" || fail "the state file was not edited"
app_start -o admin-group="$GROUP"
[ "$(printers)" = receipt ] || fail "from the state the printers are: $(printers)"
app_log_has "Printer 'evil' not loaded from the state: its device 'file://$WORK/drop?ext=sh' is not a receipt" ||
  fail "the log does not say why 'evil' was not loaded"
ipp_print receipt "$WORK/drawer.bin" application/vnd.escpos
[ "$(hex_of "$(printed_job)")" = "1B 70 00 19 FA" ] || fail "the printer after the state did not print"
[ -z "$(ls "$WORK/drop")" ] || fail "files were written: $(ls "$WORK/drop")"
note "a file:// printer in the state is not loaded"
app_stop

# The system places, in a mount namespace whose /run and /var/lib are the
# test's own: a state file left at /var/lib/tillprint-app.state moves to
# /var/lib/tillprint-app/ (0700, the file 0600), the socket is
# /run/tillprint-app/tillprint-app.sock, and the outsider is refused there
# rather than given a private server.
mkdir -p "$WORK/ns-run" "$WORK/ns-lib"
cp "$STATE" "$WORK/ns-lib/tillprint-app.state"
cat >"$WORK/ns.sh" <<'EOT'
set -u
mount --bind "$WORK/ns-run" /run && mount --bind "$WORK/ns-lib" /var/lib || exit 77
unset SNAP_COMMON STATE_DIRECTORY
"$TILLPRINT_APP" server -o server-port="$APP_PORT" -o listen-hostname=127.0.0.1 -o admin-group="$GROUP" \
  -o log-file="$WORK/ns.log" -o spool-directory="$WORK/app-spool" >"$WORK/ns.out" 2>&1 &
pid=$!
for ((i = 0; i < 100; i++)); do
  [ -S /run/tillprint-app/tillprint-app.sock ] && "$TILLPRINT_APP" printers >"$WORK/ns.printers" 2>&1 && break
  sleep 0.1
done
stat -c '%a %G' /run/tillprint-app/tillprint-app.sock >"$WORK/ns.socket"
stat -c '%a' /var/lib/tillprint-app /var/lib/tillprint-app/tillprint-app.state >"$WORK/ns.state" 2>&1
ls /var/lib >"$WORK/ns.lib"
runuser -u "$OUTSIDER" -- env TMPDIR="$WORK/tmp" HOME="$WORK/home" "$TILLPRINT_APP" printers >"$WORK/ns.outsider" 2>&1
echo "$?" >>"$WORK/ns.outsider"
kill "$pid"
wait "$pid"
EOT
WORK=$WORK APP_PORT=$APP_PORT GROUP=$GROUP OUTSIDER=$OUTSIDER TILLPRINT_APP=$TILLPRINT_APP \
  unshare --mount --propagation private bash "$WORK/ns.sh" || { [ $? = 77 ] && skip "cannot bind-mount in a mount namespace"; }
[ "$(cat "$WORK/ns.printers")" = receipt ] ||
  fail "the system server's printers: $(cat "$WORK/ns.printers" "$WORK/ns.log")"
[ "$(cat "$WORK/ns.socket")" = "660 $GROUP" ] || fail "the system socket is $(cat "$WORK/ns.socket")"
[ "$(tr '\n' ' ' <"$WORK/ns.state")" = "700 600 " ] || fail "the state folder and file: $(cat "$WORK/ns.state")"
[ "$(cat "$WORK/ns.lib")" = tillprint-app ] || fail "/var/lib holds: $(cat "$WORK/ns.lib")"
[ "$(cat "$WORK/ns.outsider")" = "$REFUSAL"$'\n'1 ] || fail "the outsider at the system socket: $(cat "$WORK/ns.outsider")"
grep -q "Moved the state from '/var/lib/tillprint-app.state' to '/var/lib/tillprint-app/tillprint-app.state'" \
  "$WORK/ns.log" || fail "the log does not say the state moved"
note "system places: socket, state folder and file, the old state moved"
echo "PASS"
