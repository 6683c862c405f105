#!/usr/bin/env bash
# A queue made as the README's install step makes it, on a plain socket://
# URI (the backend probes the printer over SNMP before it answers the
# filter), under a cupsd of the test's own, with tillprint-virtual as the
# printer:
#   (a) the shipped PPD's defaults: status on, no limit on the wait;
#   (b) paper out at the start: the alert and the paper message stay on the
#       queue for the whole wait (looked at three times over 9 s), and the
#       receipt prints, once and whole, when paper is loaded;
#   (c) a short explicit StatusWait on a queue whose backend answers at once
#       (?snmp=false), so that the filters before tillprint write their
#       messages after the alert's: the paper message is back on the queue
#       within the wait, the job stops unprinted when the limit passes, and
#       prints when restarted after paper is loaded.
source "$(dirname "$0")/lib.sh"

need_ppds
need_private_cupsd
need_programs mkfifo
[ -x "$TILLPRINT_VIRTUAL" ] || fail "tillprint-virtual was not built: $TILLPRINT_VIRTUAL"

make_work_dir
start_private_cupsd
model=$(basename "$TILLPRINT_PPD_DIR")/tillp72.ppd
receipt=$TILLPRINT_SOURCE_DIR/samples/receipt.pdf

start_operated_virtual virtual

JOB=
submit() {
  local request
  request=$(lp -d "$@") || { show_logs; fail "lp refused $*"; }
  JOB=$(sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p' <<<"$request")
  [ -n "$JOB" ] || fail "lp gave no job id: $request"
  note "$request"
}
completed() { grep -q "\[Job $1\] Job completed\.$" "$WORK/log/error_log"; }
in_log() { grep -q "\[Job $1\] $2" "$WORK/log/error_log"; }
alert_shown() { lpstat -l -p "$1" | grep -q "Alerts:.*media-empty-error"; }
paper_message_shown() { lpstat -l -p "$1" | grep -qx "[[:space:]]*Printer is out of paper - load a new roll"; }
printed_jobs() { grep -c '^job [0-9]*: ' "$WORK/virtual.out" || true; }

# The receipt as cupsfilter makes it (no back channel, so no queries).
echo "ServerBin $WORK/serverbin" >"$WORK/cupsfilter-files.conf"
commands_without_queries() { cut -d' ' -f2- "$1" | grep -v '^DLE EOT ' || true; }
expect_receipt() {
  local number=$1 what=$2
  wait_until 20 grep -q "^job $number: " "$WORK/virtual.out" || { cat "$WORK/virtual.out"; fail "$what: the printer kept no job $number"; }
  diff <("$TILLPRINT_PREVIEW" --list "$WORK/receipt.ref" | cut -d' ' -f2-) \
    <(commands_without_queries "$WORK/virtual/job-$number.txt") >"$WORK/diff.txt" ||
    { sed 's/^/    /' "$WORK/diff.txt" | head -20 >&2; fail "$what: the printer read other commands than the receipt's"; }
  note "$what: $(grep "^job $number: " "$WORK/virtual.out")"
}

# (a) The install step of the README, nothing more.
lpadmin -p shop -E -v "socket://127.0.0.1:$virtual_port" -m "$model" 2>/dev/null ||
  { show_logs; fail "lpadmin could not make the queue"; }
grep -qx '\*DefaultPrinterStatus: 1' "$conf/ppd/shop.ppd" || fail "(a) the queue does not ask for status by default"
grep -qx '\*DefaultStatusWait: 0' "$conf/ppd/shop.ppd" || fail "(a) the queue's wait for paper has a limit by default"
lpoptions -p shop -l | grep -q '^StatusWait/.*: \*0 ' || { lpoptions -p shop -l; fail "(a) lpoptions shows another StatusWait default"; }
note "(a) shop: $(lpoptions -p shop -l | grep '^StatusWait/')"
cupsfilter -c "$WORK/cupsfilter-files.conf" -p "$conf/ppd/shop.ppd" -m printer/tillprint -e "$receipt" \
  >"$WORK/receipt.ref" 2>"$WORK/receipt.ref.log" || { tail -20 "$WORK/receipt.ref.log"; fail "cupsfilter failed"; }

# (b) Paper out before the job. The backend answers the filter only after
# its SNMP probe; the alert must still come, and stay.
printer_state paper out
submit shop "$receipt"
wait_until 30 alert_shown shop || { lpstat -l -p shop; show_logs; fail "(b) no media-empty-error alert"; }
note "(b) alert after the backend's start-up: $(grep -o 'answered on the side channel after .*' "$WORK/log/error_log" | tail -1)"
for look in 1 2 3; do
  sleep 3
  alert_shown shop || { lpstat -l -p shop; fail "(b) look $look: the alert is gone while the paper is out"; }
  paper_message_shown shop || { lpstat -l -p shop; fail "(b) look $look: the paper message is gone while the paper is out"; }
  ! completed "$JOB" || fail "(b) the job completed while the paper was out"
  [ "$(printed_jobs)" = 0 ] || fail "(b) the printer received the receipt while out of paper"
  note "(b) look $look ($((look * 3)) s): $(lpstat -l -p shop | grep -m1 'Alerts:' | sed 's/^[[:space:]]*//'), message \"Printer is out of paper - load a new roll\""
done
printer_state paper ok
wait_until 60 completed "$JOB" || { lpstat -W all -o shop; show_logs; fail "(b) job $JOB did not complete"; }
! alert_shown shop || { lpstat -l -p shop; fail "(b) the alert stayed after the paper came back"; }
expect_receipt 1 "(b) printed once paper was back"
[ "$(printed_jobs)" = 1 ] || fail "(b) the receipt arrived more than once"

# (c) An explicit limit of 8 s: the job stops without its receipt, and the
# queue goes on; restarted once paper is loaded, it prints.
lpadmin -p limited -E -v "socket://127.0.0.1:$virtual_port/?snmp=false" -m "$model" 2>/dev/null ||
  fail "lpadmin could not make the queue limited"
printer_state paper out
submit limited -o StatusWait=8 "$receipt"
wait_until 30 alert_shown limited || { lpstat -l -p limited; show_logs; fail "(c) no media-empty-error alert"; }
for look in 1 2; do
  sleep 3
  paper_message_shown limited || { lpstat -l -p limited; fail "(c) look $look: the paper message is not on the queue"; }
done
note "(c) the paper message is up again after the other filters' messages"
wait_until 30 in_log "$JOB" "Printer not ready after 8 seconds (out of paper) - job stopped" ||
  { show_logs; fail "(c) the wait did not end at its limit"; }
printer_state paper ok
wait_until 30 in_log "$JOB" "Job stopped due to filter errors" || { show_logs; fail "(c) the job was not stopped"; }
wait_until 10 grep -q '^job 2: ' "$WORK/virtual.out" || fail "(c) the stopped job's connection did not end"
grep -q '^job 2: .* 0 bands' "$WORK/virtual.out" || fail "(c) the stopped job printed: $(grep '^job 2: ' "$WORK/virtual.out")"
note "(c) stopped unprinted: $(grep '^job 2: ' "$WORK/virtual.out")"
lp -i "limited-$JOB" -H restart || fail "(c) the stopped job could not be restarted"
wait_until 60 completed "$JOB" || { lpstat -W all -o limited; show_logs; fail "(c) the restarted job did not complete"; }
expect_receipt 3 "(c) restarted"
