#!/usr/bin/env bash
# The job history keeps a printer's newest completed jobs up to its
# MaxCompletedJobs (the state file's setting, 3 here): six receipts printed,
# and once PAPPL's minute of grace is over Get-Jobs lists the last three.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo

app_with_printer
app_stop
state=$SNAP_COMMON/tillprint-app.state
grep -q '^MaxCompletedJobs ' "$state" || fail "no MaxCompletedJobs in the state file"
sed -i 's/^MaxCompletedJobs .*/MaxCompletedJobs 3/' "$state"
app_start

printf '\x1b@History\n\x1dV\x00' >"$WORK/raw.bin"
ids=()
for ((n = 1; n <= 6; n++)); do
  ipp_print receipt "$WORK/raw.bin" application/vnd.escpos
  [ "$(job_end receipt "$JOB_ID")" = "completed Printed" ] || fail "job $JOB_ID did not print: $(job_end receipt "$JOB_ID")"
  ids+=("$JOB_ID")
done

ipp_request_test Get-Jobs successful-ok "ATTR keyword which-jobs completed" "ATTR keyword requested-attributes job-id" \
  >"$WORK/jobs.test"
completed_ids() {
  ipptool -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/jobs.test" 2>&1 |
    sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' | sort -n | tr '\n' ' '
}
three_listed() { [ "$(wc -w <<<"$(completed_ids)")" = 3 ]; }
# PAPPL 1.3.1 drops a completed job only a minute after it ended.
wait_until 150 three_listed || fail "the history still lists: $(completed_ids)"
want="${ids[3]} ${ids[4]} ${ids[5]} "
[ "$(completed_ids)" = "$want" ] || fail "the history kept jobs $(completed_ids), not the newest: $want"
note "the history keeps jobs $(completed_ids)of ${ids[*]}"
