#!/usr/bin/env bash
# The printer's connection as a shop sees it: a job is completed once a slow
# printer has taken its last byte, a cancel stops the paper soon, a printer
# gone mid-job is shown offline and gets the job whole once it is back, and
# the printer's message says what holds (not taking data, out of paper,
# cover open).
#
# The slow printer is the capture listener's slow mode, which notes how many
# bytes it has read and when; the stalled one its stall mode; paper and cover
# are tillprint-virtual's.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils curl
need_programs ipptool curl

readonly RATE=40000          # bytes a second the slow printer reads
readonly PRINTER_BUFFER=16384  # what its own receive buffer may still hold

make_work_dir
app_environment
read -r _ _ < <("$GREY_PAGE" om_receipt_72x300mm "$WORK/black" black)

# Starts the slow printer ($1: a port to take again, or none) and sets SLOW_PORT.
slow_start() {
  rm -f "$WORK/slow.port"
  mkdir -p "$WORK/slow"
  "$LOOPBACK_CAPTURE" slow "$WORK/slow.port" "$WORK/slow" "$RATE" 170 ${1:-} &
  SLOW_PID=$!
  STARTED_PIDS+=("$SLOW_PID")
  wait_until 10 test -f "$WORK/slow.port" || fail "the slow printer did not start"
  SLOW_PORT=$(cat "$WORK/slow.port")
}

# Bytes the slow printer has read on all connections so far.
slow_read() {
  compgen -G "$WORK/slow/*.progress" >/dev/null || { echo 0; return; }
  awk '{ last[FILENAME] = $2 } END { s = 0; for (f in last) s += last[f]; print s }' "$WORK"/slow/*.progress
}

job_attributes() {
  ipptool -T 5 -tv -d job="$1" "ipp://127.0.0.1:$APP_PORT/ipp/print/${2:-receipt}" "$APP_TESTS_DIR/job.test" 2>&1
}
job_state_now() { job_attributes "$@" | sed -n 's/^ *job-state (enum) = \(.*\)$/\1/p'; }
job_message_now() { job_attributes "$@" | sed -n 's/^ *job-state-message (textWithoutLanguage) = \(.*\)$/\1/p'; }
state_message() { printer_attribute "${1:-receipt}" printer-state-message; }
state_reasons() { printer_attribute "${1:-receipt}" printer-state-reasons; }

# The job's bytes on printer connection file $1, without the status queries asked first.
job_bytes() {
  local prefix
  prefix=$(status_prefix "$1")
  tail -c +$(((${#prefix} + 1) / 3 + 1)) "$1"
}

slow_start
app_start
"$TILLPRINT_APP" add -d receipt -m tillprint_72mm -v "socket://127.0.0.1:$SLOW_PORT" ||
  fail "tillprint-app add refused the printer"

# 1. Completed once the printer has the last byte: at the first answer that
# says completed, the printer has read all of the job but what its own
# receive buffer holds.
ipp_print receipt "$WORK/black.pwg" image/pwg-raster
start=$(date +%s%3N)
for ((i = 0; i < 600; i++)); do
  state=$(job_state_now "$JOB_ID")
  read_then=$(slow_read)
  [ "$state" = completed ] && break
  [ "$state" = processing ] || [ "$state" = pending ] || fail "job $JOB_ID ended as '$state'"
  sleep 0.05
done
seen=$(date +%s%3N)
[ "$state" = completed ] || fail "job $JOB_ID did not complete"
wait_until 30 test -f "$WORK/slow/1.bin" || wait_until 30 test -f "$WORK/slow/2.bin" || fail "the printer did not end its connection"
bin=$(ls -S "$WORK"/slow/*.bin | head -1)
whole=$(stat -c %s "$bin")
last=$(tail -1 "${bin%.bin}.progress" | cut -d' ' -f1)
first=$(awk '$2 > 16 { print $1; exit }' "${bin%.bin}.progress")
pace=$((whole * 1000 / (last - first + 1)))
note "job $JOB_ID of $whole bytes: completed seen after $((seen - start)) ms with $read_then bytes read; last byte $((last - start)) ms"
[ "$read_then" -ge $((whole - PRINTER_BUFFER)) ] ||
  fail "the job was completed with $read_then of its $whole bytes read by the printer"
job_bytes "$bin" >"$WORK/whole.bin"
expect_whole_commands "the slow printer's job" "$WORK/whole.bin"

# 2. Cancel on the slow printer: few bytes follow the cancel's answer.
"$GREY_PAGE" om_receipt_72x2000mm "$WORK/long" black >/dev/null
before=$(slow_read)
ipp_print receipt "$WORK/long.pwg" image/pwg-raster
wait_until 30 eval '[ "$(slow_read)" -gt $((before + 2 * RATE)) ]' || fail "the long job did not start printing"
ipptool -T 10 -d job="$JOB_ID" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/cancel-job.test" \
  >"$WORK/cancel.out" 2>&1 || { cat "$WORK/cancel.out" >&2; fail "Cancel-Job was refused"; }
at_cancel=$(slow_read)
end=$(job_end receipt "$JOB_ID")
[[ $end == canceled* ]] || fail "the cancelled job ended as '$end'"
wait_until 30 eval '[ $(ls "$WORK"/slow/*.bin | wc -l) -ge 2 ]' || fail "the cancelled job's connection did not end"
after=$(($(slow_read) - at_cancel))
note "cancelled job $JOB_ID: $after bytes reached the printer after Cancel-Job's answer ($((after * 1000 / pace)) ms at the $pace B/s it read)"
[ "$after" -le $((RATE * 3 / 2)) ] || fail "$after bytes followed the cancel"
cancelled=$(ls -t "$WORK"/slow/*.bin | head -1)
expect_whole_commands "the cancelled job" "$cancelled"

# 3. The printer goes away mid-job (killed while it holds unread data): the
# job says so and waits, the printer is offline, and once a printer is back
# on the port it gets the job whole, after what finishes the command left in hand.
before=$(slow_read)
ipp_print receipt "$WORK/black.pwg" image/pwg-raster
wait_until 30 eval '[ "$(slow_read)" -gt $((before + RATE)) ]' || fail "the job did not start printing"
kill -KILL "$SLOW_PID"
wait "$SLOW_PID" 2>/dev/null || true
forget_pid "$SLOW_PID"
wait_until 30 eval '[[ "$(job_message_now "$JOB_ID")" == *"went away after"* ]]' ||
  fail "job $JOB_ID does not say the printer went away: '$(job_message_now "$JOB_ID")'"
note "job $JOB_ID: $(job_state_now "$JOB_ID"), '$(job_message_now "$JOB_ID")'"
[ "$(job_state_now "$JOB_ID")" = processing ] || fail "job $JOB_ID was not kept"
reasons=$(state_reasons)
message=$(state_message)
status=$("$TILLPRINT_APP" status -d receipt 2>&1) || fail "tillprint-app status failed: $status"
note "printer: $reasons; $message; status: $status"
[[ $reasons == *offline* ]] || fail "the printer is not shown offline: $reasons"
[[ $reasons != *paused* ]] || fail "the printer is shown paused: $reasons"
[[ $message == *"went away"* ]] || fail "the printer's message does not say it went away: $message"
[[ $status == *"cannot be reached"* ]] || fail "tillprint-app status does not say it: $status"
mv "$WORK/slow" "$WORK/gone"
slow_start "$SLOW_PORT"
end=$(job_end receipt "$JOB_ID")
[[ $end == completed* ]] || fail "the kept job ended as '$end'"
wait_until 30 test -f "$WORK/slow/1.bin" || fail "the printer back did not get a whole connection"
again=$(ls -S "$WORK"/slow/*.bin | head -1)
size=$(stat -c %s "$WORK/whole.bin")
job_bytes "$again" >"$WORK/again.bin"
extra=$(($(stat -c %s "$WORK/again.bin") - size))
note "job $JOB_ID printed again: $(stat -c %s "$WORK/again.bin") bytes, the job's $size after $extra finishing the command in hand"
[ "$extra" -ge 0 ] && tail -c "$size" "$WORK/again.bin" | cmp -s - "$WORK/whole.bin" ||
  fail "the printer back did not get the whole job"
expect_whole_commands "the job printed again" "$WORK/again.bin"
reasons=$(state_reasons)
[[ $reasons != *offline* ]] || fail "the printer is still offline once back: $reasons"

# 4. A printer that stops reading: after some seconds its reason and message say so.
"$LOOPBACK_CAPTURE" stall "$WORK/stall.port" 170 &
STARTED_PIDS+=("$!")
wait_until 10 test -f "$WORK/stall.port" || fail "the stalling printer did not start"
"$TILLPRINT_APP" add -d stalled -m tillprint_72mm -v "socket://127.0.0.1:$(cat "$WORK/stall.port")" ||
  fail "tillprint-app add refused the stalled printer"
ipp_print stalled "$WORK/black.pwg" image/pwg-raster
wait_until 40 eval '[[ "$(state_message stalled)" == *"not taking data"* ]]' ||
  fail "the stalled printer's message: $(state_message stalled)"
note "stalled printer: $(state_reasons stalled); $(state_message stalled); job: '$(job_message_now "$JOB_ID" stalled)'"
[[ $(state_reasons stalled) == *other* ]] || fail "the stalled printer has no reason"
[[ $(job_message_now "$JOB_ID" stalled) == *"not taking data"* ]] || fail "the stalled job's message does not say why"
ipptool -T 10 -d job="$JOB_ID" "ipp://127.0.0.1:$APP_PORT/ipp/print/stalled" "$APP_TESTS_DIR/cancel-job.test" \
  >/dev/null 2>&1 || fail "Cancel-Job of the stalled job was refused"
job_end stalled "$JOB_ID" >/dev/null

# 5. Paper out and cover open are in the printer's message.
printer_start
"$TILLPRINT_APP" add -d virtual -m tillprint_72mm -v "socket://127.0.0.1:$PRINTER_PORT" ||
  fail "tillprint-app add refused the virtual printer"
for row in "paper out|out of paper" "paper ok|" "cover open|cover is open"; do
  IFS='|' read -r line words <<<"$row"
  printer_state "$line"
  if [ -n "$words" ]; then
    wait_until 30 eval '[[ "$(state_message virtual)" == *"$words"* ]]' ||
      fail "after '$line' the printer's message is: $(state_message virtual)"
    note "$line: $(state_message virtual)"
  else
    wait_until 30 eval '[[ "$(state_message virtual)" == *"Idle."* ]]' ||
      fail "after '$line' the printer's message is: $(state_message virtual)"
  fi
done

# 6. A printer that cannot be reached while a job waits for it: offline, not paused.
"$TILLPRINT_APP" add -d away -m tillprint_72mm -v "socket://127.0.0.1:$("$LOOPBACK_CAPTURE" free-port)" ||
  fail "tillprint-app add refused the unreachable printer"
ipp_print away "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png
wait_until 30 app_log_has "The printer cannot be reached - the job waits" || fail "the job did not wait for the printer"
wait_until 30 eval '[[ "$(state_message away)" == *"cannot be reached"* ]]' ||
  fail "the unreachable printer's message: $(state_message away)"
reasons=$(state_reasons away)
status=$("$TILLPRINT_APP" status -d away 2>&1) || fail "tillprint-app status failed: $status"
note "unreachable printer: $reasons; status: $status"
[[ $reasons == *offline* && $reasons != *paused* ]] || fail "the unreachable printer's reasons: $reasons"
[[ $status == *"cannot be reached"* && $status != *paused* ]] || fail "tillprint-app status says: $status"
page=$(curl -s "http://127.0.0.1:$APP_PORT/away" | sed 's/<[^>]*>/ /g')
[[ $page == *"cannot be reached"* && $page != *[Pp]aused* ]] || fail "the unreachable printer's page does not say it cannot be reached"
note "the printer's connection and state are told as they are"

# 7. A printer switched off while jobs wait for its paper, then on with
# paper: the job in hand and the one behind it (which PAPPL hands the same,
# now dead, connection) both print once, neither aborted.
printer_state "cover closed"
printer_state "paper out"
ipp_print virtual "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png
first=$JOB_ID
wait_until 30 eval '[[ "$(job_message_now "$first" virtual)" == *"out of paper"* ]]' ||
  fail "job $first did not wait for paper: $(job_message_now "$first" virtual)"
ipp_print virtual "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png
second=$JOB_ID
kill -KILL "$PRINTER_PID"
wait "$PRINTER_PID" 2>/dev/null || true
"$TILLPRINT_VIRTUAL" --listen "127.0.0.1:$PRINTER_PORT" --out "$WORK/back" </dev/null >"$WORK/back.out" 2>&1 &
STARTED_PIDS+=("$!")
for id in "$first" "$second"; do
  [ "$(job_end virtual "$id")" = "completed Printed" ] || fail "job $id ended as '$(job_end virtual "$id")'"
done
pages=$(cat "$WORK"/back/job-*.txt | grep -c "end of page" || true)
[ "$pages" = 2 ] || fail "the printer back on got $pages receipts, not 2"
note "printer off while jobs $first and $second waited for paper, on with paper: both printed once"
