# Shared by the printer application's tests: the app served on 127.0.0.1
# with its state, control socket and spool in the test's own folder,
# tillprint-virtual as the printer, and IPP jobs sent by ipptool.
#
# ctest passes every path in the environment (tests/app/CMakeLists.txt).
source "$TILLPRINT_SOURCE_DIR/tests/cups/lib.sh"
readonly APP_TESTS_DIR=$TILLPRINT_SOURCE_DIR/tests/app

APP_PORT=
APP_PID=
APP_STARTS=0
PRINTER_PORT=
PRINTER_PID=
PRINTED=

# PAPPL keeps its state file and control socket in $SNAP_COMMON when it is
# set (otherwise /var/lib and /run for root): here, inside the work folder,
# so runs side by side never share either.
app_environment() {
  export SNAP_COMMON=$WORK/app-state HOME=$WORK/home
  mkdir -p "$SNAP_COMMON" "$HOME" "$WORK/app-spool" "$WORK/tmp"
}

# Starts the server on a free loopback port (the same one on a restart), with
# any further server options given, and waits until it answers IPP.
app_start() {
  local log i
  APP_STARTS=$((APP_STARTS + 1))
  [ -n "$APP_PORT" ] || APP_PORT=$("$LOOPBACK_CAPTURE" free-port)
  log=$WORK/app-$APP_STARTS.log
  TMPDIR=$WORK/tmp "$TILLPRINT_APP" server -o server-port="$APP_PORT" -o spool-directory="$WORK/app-spool" \
    -o log-file="$log" -o log-level=debug -o listen-hostname=127.0.0.1 "$@" >"$WORK/app-$APP_STARTS.out" 2>&1 &
  APP_PID=$!
  STARTED_PIDS+=("$APP_PID")
  for ((i = 0; i < 100; i++)); do
    running "$APP_PID" || { tail -20 "$log" "$WORK/app-$APP_STARTS.out" >&2 || true; fail "tillprint-app stopped while starting"; }
    ipptool -T 2 "ipp://127.0.0.1:$APP_PORT/ipp/system" "$APP_TESTS_DIR/system.test" >/dev/null 2>&1 && break
    sleep 0.1
  done
  ipptool -T 2 "ipp://127.0.0.1:$APP_PORT/ipp/system" "$APP_TESTS_DIR/system.test" >/dev/null 2>&1 ||
    fail "tillprint-app did not answer on 127.0.0.1:$APP_PORT"
  note "tillprint-app (PID $APP_PID) on 127.0.0.1:$APP_PORT"
}

# Stops the server by its PID, as a service manager would, and waits for it.
app_stop() {
  local i
  kill "$APP_PID" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    running "$APP_PID" || break
    sleep 0.1
  done
  running "$APP_PID" && fail "tillprint-app (PID $APP_PID) did not stop"
  wait "$APP_PID" 2>/dev/null || true
  forget_pid "$APP_PID"
}

app_log() { cat "$WORK"/app-*.log; }
# True when a line of the app's log matches. grep reads the files itself:
# behind `app_log |`, grep -q leaving at the first match could end cat with
# SIGPIPE, and pipefail would take that as no match.
app_log_has() { grep -q -- "$1" "$WORK"/app-*.log; }

# The printer: tillprint-virtual on a free loopback port, told its state
# through a FIFO the test holds open, keeping each connection's bytes as
# printed/job-N.bin.
printer_start() {
  local i
  PRINTED=$WORK/printed
  mkfifo "$WORK/printer.in"
  "$TILLPRINT_VIRTUAL" --listen 127.0.0.1:0 --out "$PRINTED" "$@" <"$WORK/printer.in" >"$WORK/printer.out" \
    2>"$WORK/printer.err" &
  PRINTER_PID=$!
  STARTED_PIDS+=("$PRINTER_PID")
  exec 7>"$WORK/printer.in"
  for ((i = 0; i < 100; i++)); do
    grep -q '^listening on ' "$WORK/printer.out" && break
    sleep 0.1
  done
  PRINTER_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/printer.out")
  [ -n "$PRINTER_PORT" ] || { cat "$WORK/printer.err" >&2; fail "tillprint-virtual did not start"; }
  echo 0 >"$WORK/printer.seen"
}

# Sets the virtual printer's state ("paper out") and waits for its answer.
printer_state() {
  local before i
  before=$(grep -c '^state: ' "$WORK/printer.out" || true)
  echo "$1" >&7
  for ((i = 0; i < 50; i++)); do
    [ "$(grep -c '^state: ' "$WORK/printer.out" || true)" -gt "$before" ] && return
    sleep 0.1
  done
  fail "tillprint-virtual did not take '$1'"
}

# The leading status queries (10 04 n), as spaced hex; "" when there are none.
status_prefix() {
  hex_of "$1" | grep -oE '^(10 04 0[1-4]( |$))+' | sed 's/ $//' || true
}

# Waits for the printer's next job that prints: connections that only ask
# for the printer's status (the app's status checks) are passed over. Prints
# the path of a copy of its bytes without the status queries the app asks
# before the job; fails after 30 seconds.
printed_job() {
  local n i bin prefix
  n=$(($(cat "$WORK/printer.seen") + 1))
  for ((i = 0; i < 300; i++)); do
    if [ -f "$PRINTED/job-$n.txt" ]; then
      bin=$PRINTED/job-$n.bin
      prefix=$(status_prefix "$bin")
      echo "$n" >"$WORK/printer.seen"
      if [ "$prefix" != "$(hex_of "$bin")" ]; then
        tail -c +$(((${#prefix} + 1) / 3 + 1)) "$bin" >"$WORK/job-$n.print"
        echo "$WORK/job-$n.print"
        return
      fi
      n=$((n + 1))
      continue
    fi
    sleep 0.1
  done
  app_log | grep -v '^D' | tail -20 >&2
  fail "the printer received no job after job $(cat "$WORK/printer.seen")"
}

# The printer's last connection so far (its job-N number), or nothing.
last_connection() { ls "$PRINTED" | sed -n 's/^job-\([0-9]*\)\.txt$/\1/p' | sort -n | tail -1; }

# The rows of each page of LOW to HIGH rows in the printer's connections
# after SEEN, in order: pages_after SEEN LOW HIGH. PAPPL keeps one connection
# open for jobs that follow each other, so pages are read from them all.
pages_after() {
  local n
  for n in $(ls "$PRINTED" | sed -n 's/^job-\([0-9]*\)\.txt$/\1/p' | sort -n); do
    [ "$n" -gt "$1" ] || continue
    "$TILLPRINT_PREVIEW" --list "$PRINTED/job-$n.bin" | awk -v low="$2" -v high="$3" '/start of page/ {rows = 0}
      /band/ {rows += $(NF - 1)} /end of page/ && rows >= low && rows <= high {printf "%s%d", sep, rows; sep = " "}'
  done | xargs
}

# True when the printer has finished with every connection it took (each
# job-N.bin has its job-N.txt): it takes the next one at once.
printer_done() {
  [ "$(ls "$PRINTED" | grep -c '^job-[0-9]*\.bin$')" = "$(ls "$PRINTED" | grep -c '^job-[0-9]*\.txt$')" ]
}

# How many jobs that print the printer has kept so far.
jobs_kept() {
  local bin count=0
  for bin in "$PRINTED"/job-*.bin; do
    [ -f "$bin" ] || continue
    [ "$(status_prefix "$bin")" = "$(hex_of "$bin")" ] || count=$((count + 1))
  done
  echo "$count"
}

# Print-Job of FILE as FORMAT to printer NAME with the job attributes given
# as ipptool ATTR lines ("integer beeper 2"); the request must succeed.
ipp_print() {
  local printer=$1 file=$2 format=$3
  shift 3
  ipp_request_test Print-Job successful-ok "ATTR mimeMediaType document-format $format" "GROUP job-attributes-tag" \
    "${@/#/ATTR }" "FILE $file" "EXPECT job-id" >"$WORK/print.test"
  ipptool -T 10 -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/$printer" "$WORK/print.test" >"$WORK/print.out" 2>&1 ||
    { cat "$WORK/print.out" >&2; fail "Print-Job of $(basename "$file") was refused"; }
  JOB_ID=$(sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' "$WORK/print.out" | head -1)
}

# Waits until job JOB_ID of printer NAME has ended and prints its state and
# message: "aborted Unsupported beeper '12': from 0 to 9."
job_end() {
  local printer=$1 job=$2 i out state
  for ((i = 0; i < 300; i++)); do
    out=$(ipptool -T 10 -tv -d job="$job" "ipp://127.0.0.1:$APP_PORT/ipp/print/$printer" "$APP_TESTS_DIR/job.test" 2>&1)
    state=$(sed -n 's/^ *job-state (enum) = \(.*\)$/\1/p' <<<"$out")
    case $state in completed | aborted | canceled) break ;; esac
    sleep 0.1
  done
  echo "$state $(sed -n 's/^ *job-state-message (textWithoutLanguage) = \(.*\)$/\1/p' <<<"$out")"
}

# One printer attribute as ipptool shows it: "paper-cut-default (keyword) = after-job".
printer_attribute() {
  ipptool -T 10 -tv -d name="$2" "ipp://127.0.0.1:$APP_PORT/ipp/print/$1" "$APP_TESTS_DIR/attribute.test" 2>&1 |
    sed -n "s/^ *\($2 (.*\)$/\1/p"
}

# True when the printer counts no job as active (queued-job-count 0).
no_active_jobs() {
  [ "$(printer_attribute "$1" queued-job-count)" = "queued-job-count (integer) = 0" ]
}

# The filter's bytes for a CUPS raster file with a filter option string.
filter_bytes() {
  "$TILLPRINT_BIN" 1 tester title 1 "$2" "$1" 2>"$WORK/filter.err" || { cat "$WORK/filter.err" >&2; fail "the filter failed on $1"; }
}

# The stream holds whole commands only: the preview's parser reads it to the end.
expect_whole_commands() {
  "$TILLPRINT_PREVIEW" --list "$2" >/dev/null 2>"$WORK/preview.err" && [ ! -s "$WORK/preview.err" ] ||
    { cat "$WORK/preview.err" >&2; fail "$1: the printer stream does not parse as whole commands"; }
}

# The usual start of an app test: a work folder (unless one is made), the virtual printer, the app,
# and a printer "receipt" of the given driver (tillprint_72mm by default) on it.
app_with_printer() {
  [ -n "${WORK:-}" ] || make_work_dir
  app_environment
  printer_start "${@:2}"
  app_start
  "$TILLPRINT_APP" add -d receipt -m "${1:-tillprint_72mm}" -v "socket://127.0.0.1:$PRINTER_PORT" ||
    fail "tillprint-app add refused the printer"
}

# A Print-Job whose client hangs up after the request and half the picture:
# hang_up_mid_document PICTURE [PRINTER] (receipt by default).
hang_up_mid_document() {
  python3 - "$APP_PORT" "$1" "${2:-receipt}" <<'EOT'
import socket, struct, sys
port, picture, queue = int(sys.argv[1]), open(sys.argv[2], "rb").read(), sys.argv[3].encode()
def attr(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value
uri = b"ipp://127.0.0.1:%d/ipp/print/%s" % (port, queue)
ipp = (struct.pack(">BBHI", 2, 0, 2, 1) + b"\x01" + attr(0x47, b"attributes-charset", b"utf-8")
       + attr(0x48, b"attributes-natural-language", b"en") + attr(0x45, b"printer-uri", uri)
       + attr(0x42, b"requesting-user-name", b"tester") + attr(0x49, b"document-format", b"image/png") + b"\x03")
body = ipp + picture
head = (b"POST /ipp/print/%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/ipp\r\n"
        b"Content-Length: %d\r\n\r\n" % (queue, port, len(body)))
s = socket.create_connection(("127.0.0.1", port))
s.sendall(head + body[: len(ipp) + len(picture) // 2])
s.close()
EOT
}

# An ipptool test of one request to the printer as user "tester": the
# OPERATION, then each LINE as it is (operation attributes, FILE), and the
# STATUSES it may answer (space-separated):
#   ipp_request_test Cancel-Job "successful-ok client-error-not-possible" 'ATTR integer job-id $job-id'
ipp_request_test() {
  local operation=$1 statuses=$2 line status
  shift 2
  echo "{"
  echo "  OPERATION $operation"
  echo "  GROUP operation-attributes-tag"
  echo "  ATTR charset attributes-charset utf-8"
  echo "  ATTR naturalLanguage attributes-natural-language en"
  echo "  ATTR uri printer-uri \$uri"
  echo "  ATTR name requesting-user-name tester"
  for line in "$@"; do echo "  $line"; done
  for status in $statuses; do echo "  STATUS $status"; done
  echo "}"
}

# An ipptool test of one Print-Job of FORMAT for each FILE, each sent right
# after the last one's answer: print_jobs_test FORMAT FILE...
print_jobs_test() {
  local format=$1 file
  shift 1
  for file in "$@"; do
    ipp_request_test Print-Job successful-ok "ATTR mimeMediaType document-format $format" "FILE $file"
  done
}

# Waits until a printer that stopped reading holds the app: a page WIDTH dots
# wide has started and no further one has for two seconds (within 30 s).
# Prints how many such pages have started, 0 when none did.
pages_started_when_held() {
  local width=$1 started=0 still=0 now i
  for ((i = 0; i < 300 && still < 20; i++)); do
    sleep 0.1
    now=$(app_log | grep -c "Page [0-9]*: $width" || true)
    if [ "$now" -gt 0 ] && [ "$now" = "$started" ]; then still=$((still + 1)); else still=0; fi
    started=$now
  done
  echo "$started"
}

# The number of the first job the app started, from its log; empty when none.
first_job_started() {
  app_log | sed -n 's/.*\[Job \([0-9]*\)\] Starting print job.*/\1/p' | head -1
}
