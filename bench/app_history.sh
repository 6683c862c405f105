#!/usr/bin/env bash
# Measures the printer application over a long day: 1000 PNG jobs to one
# printer in rounds of 100, and after each round the state file's size, the
# completed jobs listed and the server's CPU time per job in that round.
#   bench/app_history.sh [BUILD_DIR]      (needs ipptool, cups-ipp-utils)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build}
export TILLPRINT_SOURCE_DIR=$source_dir TILLPRINT_APP=$build/tillprint-app TILLPRINT_VIRTUAL=$build/tillprint-virtual \
  TILLPRINT_PREVIEW=$build/tillprint-preview TILLPRINT_BIN=$build/tillprint LOOPBACK_CAPTURE=$build/tests/cups/loopback_capture
source "$source_dir/tests/app/app_lib.sh"
app_with_printer
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
receipts=()
for ((i = 0; i < 100; i++)); do receipts+=("$source_dir/samples/receipt.png"); done
print_jobs_test image/png "${receipts[@]}" >"$WORK/round.test"
ipp_request_test Get-Jobs successful-ok "ATTR keyword which-jobs completed" \
  "ATTR keyword requested-attributes job-id" >"$WORK/completed.test"
echo "jobs  state-bytes  completed-listed  cpu-ms-per-job  wall-s-per-round"
for ((round = 1; round <= 10; round++)); do
  before=$(cpu)
  start=$(date +%s.%N)
  ipptool -T 60 "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/round.test" >/dev/null || fail "round $round refused"
  sleep 3
  end=$(date +%s.%N)
  listed=$(ipptool -tv -T 30 "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/completed.test" | grep -c 'job-id (integer)' || true)
  printf '%4d  %11d  %16d  %14.1f  %16.1f\n' $((round * 100)) "$(stat -c %s "$SNAP_COMMON/tillprint-app.state")" "$listed" \
    "$(echo "($(cpu) - $before) * 1000 / $ticks / 100" | bc -l)" "$(echo "$end - $start" | bc -l)"
done
# PAPPL 1.3.1 keeps every job of the last minute listed; once the printer
# has been idle past that, the listing is down to MaxCompletedJobs.
sleep 65
echo "after 65 s idle: $(ipptool -tv -T 30 "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/completed.test" | grep -c 'job-id (integer)' || true) completed jobs listed, state file $(stat -c %s "$SNAP_COMMON/tillprint-app.state") bytes"
