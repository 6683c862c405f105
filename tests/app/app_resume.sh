#!/usr/bin/env bash
# A job cancelled while its printer had stopped reading is given up in the
# middle of a band: the printer holds part of it and, once it reads again,
# takes what comes next as the rest of that band. The next job on the
# printer first sends what finishes the command the printer was left in,
# so the printer reads the next job's own bytes from a command's start.
#
# The printer is the capture listener's hold mode: it reads nothing of the
# first connection until another comes, then reads everything in order as
# one stream, as a printer's command reader does. The first job is five of
# the longest black roll pages, more than the connection takes (some 4 MB)
# before a writer waits; the second is raw ESC/POS of known commands.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool

make_work_dir
app_environment
"$LOOPBACK_CAPTURE" hold "$WORK/held.port" "$WORK/stream.bin" 170 &
STARTED_PIDS+=("$!")
for ((i = 0; i < 50; i++)); do
  [ -f "$WORK/held.port" ] && break
  sleep 0.1
done
[ -f "$WORK/held.port" ] || fail "the holding printer did not start"
app_start
"$TILLPRINT_APP" add -d receipt -m tillprint_72mm -v "socket://127.0.0.1:$(cat "$WORK/held.port")" ||
  fail "tillprint-app add refused the printer"
read -r width height < <("$GREY_PAGE" roll_max_72x3276mm "$WORK/long" black)
cp "$WORK/long.pwg" "$WORK/job.pwg"
for ((i = 1; i < 5; i++)); do tail -c +5 "$WORK/long.pwg" >>"$WORK/job.pwg"; done

job_state() {
  ipptool -T 5 -tv -d job="$1" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/job.test" 2>&1 |
    sed -n 's/^ *job-state (enum) = \(.*\)$/\1/p'
}

# 1. The first job waits on the printer that stopped reading, and is cancelled.
(ipp_print receipt "$WORK/job.pwg" image/pwg-raster >/dev/null 2>&1 || true) &
STARTED_PIDS+=("$!")
started=$(pages_started_when_held "$width")
first=$(first_job_started)
[ -n "$first" ] && [ "$started" -gt 0 ] || { app_log | grep -v "^D" | tail -20 >&2; fail "the first job did not start a page"; }
[ "$(job_state "$first")" = processing ] || fail "job $first did not wait for the printer"
ipptool -T 10 -d job="$first" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/cancel-job.test" \
  >"$WORK/cancel.out" 2>&1 || { cat "$WORK/cancel.out" >&2; fail "Cancel-Job was refused"; }
for ((i = 0; i < 300; i++)); do
  app_log_has "has taken no data for [0-9]* s and the job was cancelled" && break
  sleep 0.1
done
app_log_has "has taken no data for [0-9]* s and the job was cancelled" || fail "the cancelled job was not given up"
for ((i = 0; i < 100; i++)); do
  [ "$(job_state "$first")" = processing ] || break
  sleep 0.1
done
note "job $first, stuck in page $started, given up: $(job_state "$first")"

# 2. The next job: known whole commands (initialise, a feed, a band of two
# rows, initialise), so the stream can end only with them.
printf '\x1b\x40\x1b\x4a\x0a\x1d\x76\x30\x00\x01\x00\x02\x00\xff\x81\x1b\x40' >"$WORK/raw.bin"
ipp_print receipt "$WORK/raw.bin" application/vnd.escpos
[[ "$(job_end receipt "$JOB_ID")" == completed* ]] || fail "the next job ended as '$(job_end receipt "$JOB_ID")'"
raw_size=$(stat -c %s "$WORK/raw.bin")
for ((i = 0; i < 300; i++)); do
  [ -f "$WORK/stream.bin" ] && [ "$(tail -c "$raw_size" "$WORK/stream.bin" | hex_of /dev/stdin)" = "$(hex_of "$WORK/raw.bin")" ] && break
  sleep 0.1
done
[ "$(tail -c "$raw_size" "$WORK/stream.bin" | hex_of /dev/stdin)" = "$(hex_of "$WORK/raw.bin")" ] ||
  fail "the printer's stream does not end with the next job's bytes"
size=$(stat -c %s "$WORK/stream.bin")
note "the printer read $size bytes: $(head -1 "$WORK/stream.bin.ended") of the first job's connection"

# 3. The printer reads the stream whole as commands, and one of them starts
# where the next job's bytes start.
expect_whole_commands "the printer's stream" "$WORK/stream.bin"
start=$((size - raw_size))
"$TILLPRINT_PREVIEW" --list "$WORK/stream.bin" | grep -q "^$start ESC @" ||
  fail "no command starts at byte $start, the next job's first: the printer read it inside another command"
note "the next job's first byte, at $start, starts a command"
