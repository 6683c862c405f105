#!/usr/bin/env bash
# A printer that takes the connection and never reads a byte: a job stuck
# writing to it ends within 10 s of its cancel, and the server stops within
# 10 s of `tillprint-app shutdown` and of SIGTERM while such a job is stuck.
# So does it with a job for a printer that cannot be reached, which PAPPL
# holds where the app cannot end it.
#
# The printer is the capture listener's stall mode. The connection takes
# some 4 MB before a writer waits (the sender's buffer grows to that), so a
# job is five of the longest roll pages, black, about 1.9 MB of bands each.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool

readonly LIMIT=10

make_work_dir
app_environment
"$LOOPBACK_CAPTURE" stall "$WORK/stall.port" 170 &
STARTED_PIDS+=("$!")
for ((i = 0; i < 50; i++)); do
  [ -f "$WORK/stall.port" ] && break
  sleep 0.1
done
[ -f "$WORK/stall.port" ] || fail "the stalling printer did not start"
app_start
"$TILLPRINT_APP" add -d receipt -m tillprint_72mm -v "socket://127.0.0.1:$(cat "$WORK/stall.port")" ||
  fail "tillprint-app add refused the printer"
read -r width height < <("$GREY_PAGE" roll_max_72x3276mm "$WORK/long" black)
note "5 black pages of $width x $height dots"
# A PWG raster stream of several pages is one sync word, then each page's
# header and lines.
cp "$WORK/long.pwg" "$WORK/job.pwg"
for ((i = 1; i < 5; i++)); do tail -c +5 "$WORK/long.pwg" >>"$WORK/job.pwg"; done

# The state of job $1 of printer $2 (receipt): "processing", "canceled" ...
job_state() {
  ipptool -T 5 -tv -d job="$1" "ipp://127.0.0.1:$APP_PORT/ipp/print/${2:-receipt}" "$APP_TESTS_DIR/job.test" 2>&1 |
    sed -n 's/^ *job-state (enum) = \(.*\)$/\1/p'
}

# Sends the page from the background (a raster job's Print-Job answers only
# at its end; with "kept", the job a stop kept is started again instead) and waits until the job has started its page and still
# processes two seconds later: it is writing to a printer that does not read.
# Sets JOB_ID.
stuck_job() {
  local started before i f
  # A kept job's page is counted from this server's start.
  before=$(for f in "$WORK"/app-*.log; do [ "${1:-}" = kept ] && [ "$f" = "$WORK/app-$APP_STARTS.log" ] || cat "$f"; done |
    grep -c "Page [0-9]*: $width" || true)
  if [ "${1:-}" != kept ]; then
    (ipp_print receipt "$WORK/job.pwg" image/pwg-raster >/dev/null 2>&1 || true) &
    STARTED_PIDS+=("$!")
  fi
  for ((i = 0; i < 300; i++)); do
    started=$(app_log | grep -c "Page [0-9]*: $width" || true)
    [ "$started" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$started" -gt "$before" ] || { app_log | tail -20 >&2; fail "the job did not start its page"; }
  JOB_ID=$(app_log | sed -n 's/.*\[Job \([0-9]*\)\] Starting print job.*/\1/p' | tail -1)
  sleep 2
  state=$(job_state "$JOB_ID")
  [ "$state" = processing ] || { app_log | grep -v "^D" | tail -15 >&2; fail "job $JOB_ID did not wait for the printer ($state)"; }
}

# Seconds until process $1 has ended, failing past the limit.
seconds_to_stop() {
  local pid=$1 start=$SECONDS
  while running "$pid"; do
    ((SECONDS - start <= LIMIT)) || fail "$2: the server still runs after $LIMIT s"
    sleep 0.1
  done
  echo $((SECONDS - start))
}

# 1. Cancel: the job ends, the server goes on.
stuck_job
start=$SECONDS
ipptool -T 10 -d job="$JOB_ID" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/cancel-job.test" \
  >"$WORK/cancel.out" 2>&1 || { cat "$WORK/cancel.out" >&2; fail "Cancel-Job was refused"; }
while [ "$(job_state "$JOB_ID")" = processing ]; do
  ((SECONDS - start <= LIMIT)) || fail "the cancelled job $JOB_ID still processes after $LIMIT s"
  sleep 0.2
done
state=$(job_state "$JOB_ID")
note "cancelled job $JOB_ID ended as $state after $((SECONDS - start)) s"
[ "$state" = canceled ] || fail "the cancelled job ended as '$state'"
app_log_has "has taken no data for [0-9]* s and the job was cancelled" || fail "the log does not say why"

# 2. shutdown while the next job is stuck.
stuck_job
"$TILLPRINT_APP" shutdown || fail "tillprint-app shutdown failed"
took=$(seconds_to_stop "$APP_PID" shutdown)
note "tillprint-app shutdown: stopped after $took s"
app_log_has "has taken no data for [0-9]* s and the server stops" || fail "the stuck job was not ended by the stop"
wait "$APP_PID" 2>/dev/null || true
forget_pid "$APP_PID"

# 3. SIGTERM, as a service manager stops the server. The job the shutdown
# ended was kept, and after the restart it is the one stuck.
app_start
stuck_job kept
kill -TERM "$APP_PID"
took=$(seconds_to_stop "$APP_PID" SIGTERM)
note "SIGTERM: stopped after $took s"
# The job the shutdown ended was kept and started again after the restart,
# so this server's log may say it of two jobs.
grep -q "has taken no data for [0-9]* s and the server stops" "$WORK/app-$APP_STARTS.log" ||
  fail "the stuck job was not ended by SIGTERM"
wait "$APP_PID" 2>/dev/null || true
forget_pid "$APP_PID"
# 4. A job PAPPL keeps trying to open the device for.
app_start
"$TILLPRINT_APP" add -d away -m tillprint_72mm -v "socket://127.0.0.1:$("$LOOPBACK_CAPTURE" free-port)" ||
  fail "tillprint-app add refused the unreachable printer"
ipp_print away "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png
for ((i = 0; i < 100; i++)); do
  app_log_has "The printer cannot be reached - the job waits" && break
  sleep 0.1
done
[ "$(job_state "$JOB_ID" away)" = processing ] || fail "job $JOB_ID did not wait for the unreachable printer"
kill -TERM "$APP_PID"
took=$(seconds_to_stop "$APP_PID" "SIGTERM with an unreachable printer")
note "SIGTERM with a job for an unreachable printer: stopped after $took s"
wait "$APP_PID" 2>/dev/null || true
forget_pid "$APP_PID"
note "a stalled printer holds neither a cancelled job nor the server"
