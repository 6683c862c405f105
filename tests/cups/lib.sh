# Shared by the tests that run tillprint under real CUPS programs: getting the
# packages, private CUPS folders, a staged install, and reading printer bytes.
#
# ctest passes every path in the environment (tests/cups/CMakeLists.txt).
# Nothing here installs into the system's CUPS folders or talks to any
# address but 127.0.0.1.

set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
readonly SKIPPED=77
readonly TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "SKIPPED: $*"; exit "$SKIPPED"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# Debian packages through the project's own script. ctest runs these tests
# side by side and dpkg takes one installer at a time, hence the lock.
need_packages() {
  local log
  log=$(mktemp)
  if ! flock "${TMPDIR:-/tmp}/tillprint-deps.lock" "$TILLPRINT_SOURCE_DIR/scripts/deps.sh" "$@" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    skip "cannot install the Debian packages $* (this needs root and Debian's archive)"
  fi
  rm -f "$log"
}

need_programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || skip "$program is not on this machine"
  done
}

need_ppds() {
  local name
  for name in tillp72.ppd tillp80.ppd; do
    [ -f "$TILLPRINT_PPD_BUILD_DIR/$name" ] ||
      skip "$TILLPRINT_PPD_BUILD_DIR/$name was not generated (ppdc, Debian package cups-ppdc, missing at build time)"
  done
}

# What a cupsd of the test's own needs: root, to run its filters as the lp
# user, and the CUPS packages with the filters before tillprint.
need_private_cupsd() {
  [ "$(id -u)" = 0 ] || skip "cupsd starts as root to run its filters as the lp user; this is not root"
  need_packages cups cups-daemon cups-client cups-filters ghostscript "$@"
  need_programs cupsd lpadmin lpinfo lpstat lp cupsfilter gs
  getent passwd lp >/dev/null || skip "there is no lp user for cupsd to run filters as"
}

# A folder of the test's own, readable by the lp user that CUPS runs filters
# as, removed at the end along with every process the test started.
WORK=
STARTED_PIDS=()

make_work_dir() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/tillprint-cups.XXXXXX")
  chmod 755 "$WORK"
  trap cleanup EXIT
}

# A process of the test's that has been waited for: its id may be reused, so
# cleanup must not signal it.
forget_pid() {
  local i
  for i in "${!STARTED_PIDS[@]}"; do
    [ "${STARTED_PIDS[i]}" != "$1" ] || unset 'STARTED_PIDS[i]'
  done
  STARTED_PIDS=("${STARTED_PIDS[@]}")
}

# Still running: an ended child stays a zombie until waited for, and kill -0
# would still reach it.
running() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}

# Stops each process the test started, by its own id, most recent first;
# one that ignores SIGTERM for ten seconds gets SIGKILL.
cleanup() {
  local i pid tries
  for ((i = ${#STARTED_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${STARTED_PIDS[i]}
    kill "$pid" 2>/dev/null || continue
    for ((tries = 0; tries < 100; tries++)); do
      running "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${TILLPRINT_KEEP_WORK:-}" ]; then
    echo "work folder kept: $WORK"
  else
    rm -rf "$WORK"
  fi
}

system_serverbin() {
  if command -v cups-config >/dev/null; then cups-config --serverbin; else echo /usr/lib/cups; fi
}

system_datadir() {
  if command -v cups-config >/dev/null; then cups-config --datadir; else echo /usr/share/cups; fi
}

# DIR as a copy of the system folder SYSTEM made of symbolic links, except
# that its subfolder SUB is a real folder: the links of SYSTEM/SUB plus NAME
# pointing at TARGET. So CUPS finds one more program or model there while
# nothing is installed into the system's own folders.
mirror_with() {
  local dir=$1 system=$2 sub=$3 name=$4 target=$5 entry
  mkdir -p "$dir/$sub"
  for entry in "$system"/*; do
    [ "$(basename "$entry")" = "$sub" ] || ln -s "$entry" "$dir/"
  done
  for entry in "$system/$sub"/*; do
    [ ! -e "$entry" ] || ln -s "$entry" "$dir/$sub/"
  done
  ln -sfn "$target" "$dir/$sub/$name"
}

# ServerBin: the system's backends, helper daemons and filters, and the given
# tillprint among the filters, with the picture, text and PDF filters found beside it.
make_serverbin() {
  local name
  mirror_with "$1" "$(system_serverbin)" filter tillprint "$2"
  for name in tillprint-image tillprint-text tillprint-pdf; do
    [ ! -e "$(dirname "$2")/$name" ] || ln -sfn "$(dirname "$2")/$name" "$1/filter/$name"
  done
}

# Runs the driver's install rules (filter and PPDs only) under DESTDIR=$1 and
# writes the files they put there to $1.manifest, as cmake --install would.
stage_install() {
  DESTDIR=$1 cmake -DINSTALL_SCRIPT="$TILLPRINT_INSTALL_SCRIPT" -DMANIFEST="$1.manifest" \
    -P "$TESTS_DIR/stage_install.cmake" >/dev/null
}

# The printer bytes of a file as one line of spaced hex: "1B 40 1F ...".
hex_of() {
  od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' | tr 'a-f' 'A-F'
}

# One ESC/POS command a line, with each run of GS v 0 bands as one line
# giving its row width; "band_stats" prints rows, dots and dot positions.
escpos_outline() {
  od -An -v -tx1 "$1" | awk -v mode=outline -f "$TESTS_DIR/escpos.awk"
}
band_stats() {
  od -An -v -tx1 "$1" | awk -v mode=stats -f "$TESTS_DIR/escpos.awk"
}
text_lines() {
  od -An -v -tx1 "$1" | awk -v mode=lines -f "$TESTS_DIR/escpos.awk"
}
band_rows() {
  od -An -v -tx1 "$1" | awk -v mode=rows -f "$TESTS_DIR/escpos.awk"
}
band_edges() {
  od -An -v -tx1 "$1" | awk -v mode=edges -f "$TESTS_DIR/escpos.awk"
}

# Compares two spaced-hex streams; on a difference shows both outlines,
# since the band data makes the raw bytes too long to read.
expect_bytes() {
  local what=$1 got_file=$2 want=$3 got
  got=$(hex_of "$got_file")
  if [ "$got" != "$want" ]; then
    echo "$what: printer bytes differ from the expected ones" >&2
    echo "got (outline):" >&2
    escpos_outline "$got_file" | sed 's/^/    /' >&2
    echo "got, last bytes: ${got: -60}" >&2
    echo "expected, last bytes: ${want: -60}" >&2
    echo "got, first bytes: ${got:0:60}" >&2
    echo "expected, first bytes: ${want:0:60}" >&2
    fail "$what: printer bytes"
  fi
  note "$what: bytes as expected"
}

# The outline against its expected text, both shown on a difference.
expect_outline() {
  local what=$1 file=$2 want=$3 got
  got=$(escpos_outline "$file")
  if [ "$got" != "$want" ]; then
    echo "$what: the printer stream's outline differs" >&2
    diff <(echo "$want") <(echo "$got") | sed 's/^/    /' >&2 || true
    fail "$what: outline"
  fi
  note "$what: outline as expected"
}

# The receipt printed whole, right way round: rows within the bounds and a
# share of dots that fits a mostly white receipt. An inverted raster would
# print most of the paper black; a lost one, nothing.
expect_receipt_dots() {
  local what=$1 file=$2 min_rows=$3 max_rows=$4 rows dots cells
  read -r rows dots cells < <(band_stats "$file")
  note "$what: $rows rows, $dots dots of $cells"
  [ "$rows" -ge "$min_rows" ] && [ "$rows" -le "$max_rows" ] ||
    fail "$what: $rows rows printed, expected $min_rows to $max_rows"
  # Between 5% and 45% of the cells carry a dot.
  [ $((dots * 100)) -ge $((cells * 5)) ] && [ $((dots * 100)) -le $((cells * 45)) ] ||
    fail "$what: $dots dots in $cells cells, not a receipt's share"
}

# A cupsd of the test's own on a free loopback port, running the staged
# install: ServerBin with the staged filter, DataDir with the staged PPD
# folder in model/ where an install puts it, so lpinfo -m shows what a real
# install would list. With "driverless", the system's own ServerBin and
# DataDir and no tillprint driver, as a CUPS of driverless queues only. Its
# folders live under $WORK; it is stopped by PID at cleanup. Sets conf (its
# ServerRoot) and points the CUPS clients at it.
start_private_cupsd() {
  local serverbin=$WORK/serverbin data=$WORK/data
  if [ "${1:-}" = driverless ]; then
    serverbin=$(system_serverbin)
    data=$(system_datadir)
  else
    root=$WORK/root
    stage_install "$root"
    make_serverbin "$serverbin" "$root$TILLPRINT_FILTER_DIR/tillprint"
    mirror_with "$data" "$(system_datadir)" model "$(basename "$TILLPRINT_PPD_DIR")" "$root$TILLPRINT_PPD_DIR"
  fi

  conf=$WORK/etc
  mkdir -p "$conf/ppd" "$WORK/cache" "$WORK/state" "$WORK/spool/tmp" "$WORK/log" "$WORK/client" "$WORK/home"
  port=$("$LOOPBACK_CAPTURE" free-port)

  cat >"$conf/cups-files.conf" <<CONF
User lp
Group lp
SystemGroup root
ServerRoot $conf
ServerBin $serverbin
DataDir $data
CacheDir $WORK/cache
StateDir $WORK/state
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
AccessLog $WORK/log/access_log
ErrorLog $WORK/log/error_log
PageLog $WORK/log/page_log
Printcap $WORK/printcap
FileDevice No
CONF

  # Loopback only, no browsing or sharing, and no authentication: nothing but
  # this test reaches the port.
  cat >"$conf/cupsd.conf" <<CONF
LogLevel debug
Listen 127.0.0.1:$port
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
DefaultEncryption Never
ErrorPolicy abort-job
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

  # The clients talk to this cupsd only, and read no lpoptions of the machine's.
  export CUPS_SERVER=127.0.0.1:$port CUPS_SERVERROOT=$WORK/client HOME=$WORK/home

  cupsd -f -c "$conf/cupsd.conf" -s "$conf/cups-files.conf" >"$WORK/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  STARTED_PIDS+=("$cupsd_pid")
  local i
  for ((i = 0; i < 300; i++)); do
    grep -q 'scheduler is running' <<<"$(lpstat -r 2>/dev/null)" && break
    kill -0 "$cupsd_pid" 2>/dev/null || { cat "$WORK/log/cupsd.out"; show_logs; fail "cupsd stopped while starting"; }
    sleep 0.1
  done
  grep -q 'scheduler is running' <<<"$(lpstat -r 2>/dev/null)" || { show_logs; fail "cupsd did not answer on 127.0.0.1:$port"; }
  note "cupsd (PID $cupsd_pid) on 127.0.0.1:$port"
}

show_logs() {
  echo "--- error_log (last lines)" >&2
  tail -40 "$WORK/log/error_log" >&2 2>/dev/null || true
}

# A printer on the loopback that takes one connection and keeps its bytes in
# $1; sets printer_port and printer_pid.
start_capture_printer() {
  rm -f "$WORK/printer.port"
  "$LOOPBACK_CAPTURE" listen "$WORK/printer.port" "$1" 300 &
  printer_pid=$!
  STARTED_PIDS+=("$printer_pid")
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$WORK/printer.port" ] && break
    sleep 0.1
  done
  [ -s "$WORK/printer.port" ] || fail "the loopback printer did not start"
  printer_port=$(cat "$WORK/printer.port")
}

# The listener ends once the backend has sent the job and closed the
# connection (or after its own bounded wait).
wait_capture_printer() {
  local printer_status=0
  wait "$printer_pid" || printer_status=$?
  forget_pid "$printer_pid"
  [ "$printer_status" = 0 ] || { show_logs; fail "the loopback printer received no complete job"; }
}

# Done jobs (completed, aborted or canceled) leave the not-completed list;
# the scheduler's log says which end this one came to.
wait_job_completed() {
  local job=$1 queue=${1%-*} number=${1##*-} i
  for ((i = 0; i < 600; i++)); do
    grep -q "^$job " <<<"$(lpstat -W completed -o "$queue" 2>/dev/null)" && break
    sleep 0.1
  done
  grep -q "\[Job $number\] Job completed\.$" "$WORK/log/error_log" ||
    { lpstat -W all -o "$queue" || true; show_logs; fail "$job did not complete"; }
  note "$job completed"
}

# The job id that lp printed ("request id is q-3 (1 file(s))").
job_id_of() {
  sed -n 's/^request id is \([^ ]*\) .*/\1/p' <<<"$1"
}

# Prints to QUEUE with lp and the given arguments, the printer being a fresh
# capture on the queue's device; the bytes land in $WORK/NAME.bin once the
# printer has them. Sets job to the job's id.
print_to() {
  local queue=$1 name=$2 request
  shift 2
  start_capture_printer "$WORK/$name.bin"
  lpadmin -p "$queue" -v "socket://127.0.0.1:$printer_port/?snmp=false" || fail "lpadmin could not move $queue"
  request=$(lp -d "$queue" "$@") || { show_logs; fail "lp refused $name"; }
  job=$(job_id_of "$request")
  [ -n "$job" ] || fail "lp did not give a job id: $request"
  wait_capture_printer
}

# Waits up to SECONDS for the command to succeed.
wait_until() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# $TILLPRINT_VIRTUAL on a free loopback port, keeping its jobs in $WORK/$1
# (further arguments go to it), its operator lines coming through a FIFO held
# open on fd 7 so that it reads no end of them; its listing goes to
# $WORK/virtual.out. Sets virtual_pid and virtual_port.
start_operated_virtual() {
  local out=$1
  shift
  mkfifo "$WORK/virtual.in"
  "$TILLPRINT_VIRTUAL" --listen 127.0.0.1:0 --out "$WORK/$out" "$@" <"$WORK/virtual.in" >"$WORK/virtual.out" 2>"$WORK/virtual.err" &
  virtual_pid=$!
  STARTED_PIDS+=("$virtual_pid")
  exec 7>"$WORK/virtual.in"
  wait_until 10 grep -q '^listening on ' "$WORK/virtual.out" || { cat "$WORK/virtual.err" >&2; fail "$TILLPRINT_VIRTUAL did not start"; }
  virtual_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/virtual.out")
  note "$TILLPRINT_VIRTUAL (PID $virtual_pid) on 127.0.0.1:$virtual_port"
}

# Tells the operated virtual printer a state line ("paper out") and waits for
# its answer.
virtual_state_lines() { grep -c '^state: ' "$WORK/virtual.out" || true; }
more_virtual_state_lines() { [ "$(virtual_state_lines)" -gt "$1" ]; }
printer_state() {
  local before
  before=$(virtual_state_lines)
  echo "$*" >&7
  wait_until 10 more_virtual_state_lines "$before" || fail "the printer did not take '$*'"
  note "printer: $*"
}

# The chain cupsfilter runs for PDFs, pictures and text with the generated
# PPDs: CUPS's own filters and the built ones in a folder of the test's own,
# named by $WORK/cups-files.conf (cupsfilter -c).
start_document_chain() {
  need_ppds
  need_packages cups cups-filters ghostscript imagemagick fonts-dejavu-core
  need_programs cupsfilter gs convert

  make_work_dir
  make_serverbin "$WORK/filterbin" "$TILLPRINT_BIN"
  for filter in pdftopdf gstoraster tillprint-image tillprint-text; do
    [ -e "$WORK/filterbin/filter/$filter" ] || skip "CUPS filter $filter is not on this machine"
  done
  echo "ServerBin $WORK/filterbin" >"$WORK/cups-files.conf"
}

# Makes $WORK/long.pdf: a 400 mm receipt, 72 mm wide, framed by a black
# border; longer than the 210 mm and 297 mm sizes, so a queue that shrank it
# to fit would show.
make_long_receipt() {
  cat >"$WORK/long.ps" <<'PS'
%!PS
<< /PageSize [204.09 1133.86] >> setpagedevice
0 setgray 6 setlinewidth
3 3 198.09 1127.86 rectstroke
0 1133.86 moveto 204.09 1133.86 lineto 204.09 1121.86 lineto 0 1121.86 lineto closepath fill
0 0 moveto 204.09 0 lineto 204.09 12 lineto 0 12 lineto closepath fill
/DejaVuSans findfont 14 scalefont setfont
20 560 moveto (400 mm receipt) show
showpage
PS
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$WORK/long.pdf" "$WORK/long.ps" >/dev/null ||
    fail "gs could not make the long receipt"
}

# A PDF of PAGES pages WIDTH x HEIGHT mm made by Ghostscript, each page drawn
# by the PostScript DRAW, which finds the page's size in points as w and h
# and its number as n.
page_pdf() {
  local out=$1 pages=$2 width=$3 height=$4 draw=$5 page ps=""
  local w h
  w=$(awk -v mm="$width" 'BEGIN { printf "%.2f", mm * 72 / 25.4 }')
  h=$(awk -v mm="$height" 'BEGIN { printf "%.2f", mm * 72 / 25.4 }')
  for ((page = 1; page <= pages; page++)); do
    ps+="<< /PageSize [$w $h] >> setpagedevice /w $w def /h $h def /n ($page) def 0 setgray $draw showpage "
  done
  echo "$ps" >"$out.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$out" "$out.ps" >/dev/null || fail "gs could not make $out"
}
