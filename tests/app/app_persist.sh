#!/usr/bin/env bash
# What a shop gives the app is kept through whatever stops it: jobs it
# answered successful-ok print once, in order, after kill -9, SIGTERM or
# `tillprint-app shutdown` and a restart, and new jobs get new numbers; the
# server makes its missing folders and removes its control socket at a stop.
#
# The jobs are black pictures as many rows high as their number, sent while
# the printer is out of paper, so that the printer's stream tells which
# printed and in what order.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool

app_with_printer
mkdir -p "$WORK/rows"

# The server makes the folders it is given when they are missing (the
# service's command line run by hand), and removes its control socket as it
# stops.
socket_gone() { [ ! -e "$SNAP_COMMON/tillprint-app.sock" ]; }
app_stop
socket_gone || fail "the control socket outlived the server"
kept_state=$SNAP_COMMON
export SNAP_COMMON=$WORK/fresh/state
app_start -o spool-directory="$WORK/fresh/spool"
[ -d "$WORK/fresh/state" ] && [ -d "$WORK/fresh/spool" ] || fail "the server did not make its missing folders"
app_stop
socket_gone || fail "the control socket outlived the server"
export SNAP_COMMON=$kept_state
app_start
note "missing state and spool folders made; the control socket removed at each stop"
"$NUMBERED_PICTURES" "$WORK/rows" 11 6 || fail "numbered_pictures failed"

# How many beeps (ESC B) the printer took after connection SEEN.
beeps_after() {
  local n count=0
  for n in $(ls "$PRINTED" | sed -n 's/^job-\([0-9]*\)\.txt$/\1/p'); do
    [ "$n" -gt "$1" ] || continue
    count=$((count + $("$TILLPRINT_PREVIEW" --list "$PRINTED/job-$n.bin" | grep -c '^[0-9]* ESC B ' || true)))
  done
  echo "$count"
}
stopped() { ! running "$APP_PID"; }
all_printed() { [ "$(pages_after "$seen" 11 16)" = "11 12 13 14 15 16" ]; }

for how in kill-9 sigterm shutdown; do
  wait_until 30 no_active_jobs receipt || fail "$how: the printer still has jobs before the test"
  wait_until 30 printer_done || fail "$how: the printer did not finish before the test"
  seen=$(last_connection)
  printer_state "paper out"
  ids=()
  for n in 11 12 13 14 15; do
    # The middle job's own setting must come through the restart too.
    if [ "$n" = 13 ]; then ipp_print receipt "$WORK/rows/$n.png" image/png "integer beeper 2"; else ipp_print receipt "$WORK/rows/$n.png" image/png; fi
    ids+=("$JOB_ID")
  done
  case $how in
    kill-9) kill -KILL "$APP_PID" ;;
    sigterm) kill -TERM "$APP_PID" ;;
    shutdown) "$TILLPRINT_APP" shutdown || fail "tillprint-app shutdown failed" ;;
  esac
  wait_until 30 stopped || fail "$how: the app did not stop"
  [ "$how" = kill-9 ] || socket_gone || fail "$how: the control socket outlived the server"
  wait "$APP_PID" 2>/dev/null || true
  forget_pid "$APP_PID"
  app_start
  ! "$TILLPRINT_APP" jobs -d receipt | grep -q "(none)" || fail "$how: a kept job lost its name: $("$TILLPRINT_APP" jobs -d receipt)"
  # A job sent as soon as the server answers goes after the kept ones, once.
  ipp_print receipt "$WORK/rows/16.png" image/png
  printer_state "paper ok"
  wait_until 60 all_printed || fail "$how: after the restart the printer printed pictures of '$(pages_after "$seen" 11 16)' rows, not 11 to 16 once each"
  for id in "${ids[@]}"; do
    [ "$(job_end receipt "$id")" = "completed Printed" ] || fail "$how: job $id ended as '$(job_end receipt "$id")'"
  done
  wait_until 30 no_active_jobs receipt || fail "$how: jobs are still active after they printed"
  wait_until 30 printer_done || fail "$how: the printer did not finish"
  [ "$(pages_after "$seen" 11 16)" = "11 12 13 14 15 16" ] || fail "$how: the printer printed '$(pages_after "$seen" 11 16)'"
  [ "$(beeps_after "$seen")" = 1 ] || fail "$how: the printer beeped $(beeps_after "$seen") times, not once for the job that asked"
  ipp_print receipt "$WORK/rows/11.png" image/png
  [ "$JOB_ID" -gt "${ids[4]}" ] || fail "$how: the new job got number $JOB_ID, not one above ${ids[4]}"
  [ "$(job_end receipt "$JOB_ID")" = "completed Printed" ] || fail "$how: the new job ended as '$(job_end receipt "$JOB_ID")'"
  left=$(find "$WORK/app-spool" "$SNAP_COMMON/jobs" -type f 2>/dev/null | xargs)
  [ -z "$left" ] || fail "$how: files left behind after every job printed: $left"
  note "$how with jobs ${ids[*]} waiting for paper: each printed once in order after the restart; the next job is $JOB_ID"
done
