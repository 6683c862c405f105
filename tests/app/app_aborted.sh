#!/usr/bin/env bash
# A job whose client gave up never holds up the printer: an empty last
# Send-Document, a Create-Job whose document never comes, a client that
# hangs up mid-document and a cancelled job without a document each end,
# and the next job prints, once, and is "completed" only after its bytes
# reached the printer. Jobs cancelled right after their Print-Job, one
# cancelled while it waits its turn and all cancelled at once end once;
# the others print in order. A connection PAPPL keeps for a job that does
# not print next is closed, and a printer deleted while its job waits goes
# once the job has printed.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils iproute2
need_programs ipptool python3 ss

app_with_printer

# Create-Job; its job-id in CREATED.
create_job() {
  ipp_request_test Create-Job successful-ok "EXPECT job-id" >"$WORK/create.test"
  ipptool -T 10 -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/create.test" >"$WORK/create.out" 2>&1 ||
    { cat "$WORK/create.out" >&2; fail "Create-Job was refused"; }
  CREATED=$(sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' "$WORK/create.out" | head -1)
}

# Send-Document with no data and last-document=true, as ipptool -I does.
empty_last_document() {
  ipp_request_test Send-Document "" 'ATTR integer job-id $job' "ATTR mimeMediaType document-format image/png" \
    "ATTR boolean last-document true" >"$WORK/send.test"
  ipptool -T 10 -tv -d job="$1" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/send.test" >"$WORK/send.out" 2>&1 || true
}

# The next job after each case: printed once, and "completed".
sample=$TILLPRINT_SOURCE_DIR/samples/receipt.png
next_job_prints() {
  local what=$1 start=$SECONDS
  ipp_print receipt "$sample" image/png
  printed_job >/dev/null
  [ "$(job_end receipt "$JOB_ID")" = "completed Printed" ] ||
    fail "$what: the next job ended as '$(job_end receipt "$JOB_ID")'"
  note "$what: the next job printed in $((SECONDS - start)) s"
}

# The job that was given up ends (PAPPL's words for it vary by case).
gave_up_job_ends() {
  local what=$1 job=$2 end
  end=$(job_end receipt "$job")
  case $end in canceled* | aborted*) note "$what: job $job ended: $end" ;; *) fail "$what: job $job ended as '$end'" ;; esac
  no_job_left "$what"
}

# An ended job PAPPL still counts as active (in queued-job-count) is dropped
# by the app within a few seconds; the next job is sent after that.
no_job_left() {
  wait_until 20 no_active_jobs receipt ||
    fail "$1: the printer still counts a job as active: $(printer_attribute receipt queued-job-count)"
}

# Each job given up ends (a job whose document never came is cancelled
# after 10 s), and the next job prints. The one an empty last Send-Document
# gave up leaves the active ones at once, not at the upkeep's next look
# (every 2 s), so the next job's receipt is finished.
create_job
empty_last_document "$CREATED"
wait_until 1 no_active_jobs receipt || fail "empty last Send-Document: the job still counts as active after 1 s"
next_job_prints "empty last Send-Document"
gave_up_job_ends "empty last Send-Document" "$CREATED"

create_job
gave_up_job_ends "Create-Job with no document" "$CREATED"
next_job_prints "Create-Job with no document"

hang_up_mid_document "$sample"
no_job_left "client hung up mid-document"
app_log_has "Aborting job: The client stopped sending the document." ||
  fail "client hung up mid-document: the job was not ended for it"
next_job_prints "client hung up mid-document"

create_job
ipptool -T 10 -d job="$CREATED" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/cancel-job.test" >/dev/null ||
  fail "Cancel-Job of a job without a document was refused"
gave_up_job_ends "cancelled before its document" "$CREATED"
next_job_prints "cancelled before its document"

# Nothing printed twice and no stray bytes: one kept job per printed one.
[ "$(jobs_kept)" = 4 ] || fail "the printer kept $(jobs_kept) jobs, not 4"

# Cancel-Job right after each Print-Job, as a till does when the clerk
# changes their mind: PAPPL may be starting the job at that moment. Each job
# ends canceled (or completed, had it printed first), none aborted for a file
# the cancel removed, and none is listed twice among the ended jobs.
before=$JOB_ID
for ((i = 0; i < 30; i++)); do
  print_jobs_test image/png "$sample"
  ipp_request_test Cancel-Job "successful-ok client-error-not-possible" 'ATTR integer job-id $job-id'
done >"$WORK/print-cancel.test"
ipptool -T 10 -t "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/print-cancel.test" >"$WORK/print-cancel.out" 2>&1 ||
  { cat "$WORK/print-cancel.out" >&2; fail "a Print-Job or its Cancel-Job was refused"; }
wait_until 20 no_active_jobs receipt || fail "the cancelled jobs did not all end"
ipp_request_test Get-Jobs successful-ok "ATTR keyword which-jobs completed" \
  "ATTR keyword requested-attributes job-id,job-state,job-state-message" >"$WORK/ended.test"
ipptool -T 10 -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/ended.test" >"$WORK/ended.out" 2>&1 ||
  fail "Get-Jobs was refused"
# The jobs of this loop only: those before it were given up on purpose.
awk -v before="$before" '/job-id \(integer\)/ {id = $NF} id > before' "$WORK/ended.out" >"$WORK/ended-loop.out"
ids=$(sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' "$WORK/ended-loop.out")
[ "$(wc -l <<<"$ids")" = 30 ] || fail "$(wc -l <<<"$ids") of the 30 jobs are listed as ended"
[ -z "$(sort -n <<<"$ids" | uniq -d)" ] || fail "jobs listed twice among the ended ones: $(sort -n <<<"$ids" | uniq -d | xargs)"
! grep -q 'job-state (enum) = aborted' "$WORK/ended-loop.out" || {
  grep -B1 -A1 'job-state (enum) = aborted' "$WORK/ended-loop.out" >&2
  fail "a job cancelled right after its Print-Job ended aborted"
}
note "30 jobs cancelled right after their Print-Job: $(grep -c 'job-state (enum) = canceled' "$WORK/ended-loop.out") canceled, the rest completed, none aborted or listed twice"
running "$APP_PID" || fail "the server died"

# The printer out of paper, then the pictures of 11, 12 and 13 rows sent:
# the first waits for paper, the others their turn. Their job numbers in
# IDS, the printer's last connection before them in SEEN. A job cancelled
# above may still reach the printer late with a page cut short (whole 24-row
# bands, never these), so only pages of 11 to 13 rows are counted.
three_jobs_waiting() {
  seen=$(last_connection)
  printer_state "paper out"
  ids=()
  for n in 11 12 13; do
    ipp_print receipt "$WORK/turn/$n.png" image/png
    ids+=("$JOB_ID")
  done
}

# A job waiting its turn behind the one the printer is on can be cancelled:
# the others print in the order they came, the cancelled one never. Each is
# a black picture as many rows high as its number.
mkdir -p "$WORK/turn"
"$NUMBERED_PICTURES" "$WORK/turn" 11 3 || fail "numbered_pictures failed"
wait_until 20 no_active_jobs receipt || fail "the printer still has jobs before the turn test"
# The cancelled jobs above left connections of their own; the next one the
# printer takes is the first of these.
wait_until 20 printer_done || fail "the printer did not finish the cancelled jobs"
three_jobs_waiting
waiting=$(ipptool -T 10 -tv -d job="${ids[1]}" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/job.test" 2>&1 |
  sed -n 's/^ *job-state-message (textWithoutLanguage) = \(.*\)$/\1/p')
[ "$waiting" = "Waiting for the jobs before it." ] || fail "the second job waiting its turn says '$waiting'"
ipptool -T 10 -d job="${ids[1]}" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/cancel-job.test" >/dev/null ||
  fail "Cancel-Job of a job waiting its turn was refused"
printer_state "paper ok"
[[ $(job_end receipt "${ids[2]}") == "completed Printed" ]] || fail "the last job ended as '$(job_end receipt "${ids[2]}")'"
[[ $(job_end receipt "${ids[1]}") == canceled* ]] || fail "the cancelled job ended as '$(job_end receipt "${ids[1]}")'"
wait_until 20 printer_done || fail "the printer did not finish the jobs"
order=$(pages_after "$seen" 11 13)
[ "$order" = "11 13" ] || fail "after the cancel the printer printed pictures of '$order' rows, not 11 then 13"
note "a job cancelled while waiting its turn: the others printed in order ($order rows)"

# `cancel -a` (Cancel-My-Jobs; the web's "Cancel All Jobs" is the same call)
# with one job waiting for paper and two waiting their turn: all three end
# cancelled, and none prints once the paper is back.
three_jobs_waiting
"$TILLPRINT_APP" cancel -d receipt -a || fail "tillprint-app cancel -a failed"
for id in "${ids[@]}"; do
  [[ $(job_end receipt "$id") == canceled* ]] || fail "after cancel -a job $id ended as '$(job_end receipt "$id")'"
done
printer_state "paper ok"
wait_until 20 no_active_jobs receipt || fail "jobs are still active after cancel -a"
wait_until 20 printer_done || fail "the printer did not finish"
[ -z "$(pages_after "$seen" 11 13)" ] || fail "after cancel -a the printer printed pages of $(pages_after "$seen" 11 13) rows"
note "cancel -a with three jobs waiting: all cancelled, nothing printed"
running "$APP_PID" || fail "the server died"

# A job that prints while another waits for its document: PAPPL keeps the
# printer's connection open after the first for the second, which does not
# print next. The printer, which serves one connection at a time (another
# till, the app's own status look), is let go of when the first ends, and
# the second prints on a connection of its own once its document comes.
# No connection to the printer is open (the printer's side of each, as ss lists it).
printer_let_go() { [ -z "$(ss -tnH state established "( sport = :$PRINTER_PORT )")" ]; }
wait_until 20 printer_done || fail "the printer did not finish before the kept-connection test"
kept=$(jobs_kept)
printer_state "paper out"
ipp_print receipt "$sample" image/png
first=$JOB_ID
create_job
printer_state "paper ok"
[ "$(job_end receipt "$first")" = "completed Printed" ] || fail "job $first ended as '$(job_end receipt "$first")'"
wait_until 3 printer_let_go || fail "the printer's connection stayed open after job $first while job $CREATED waits for its document"
ipp_request_test Send-Document successful-ok 'ATTR integer job-id $job' "ATTR mimeMediaType document-format image/png" \
  "ATTR boolean last-document true" "FILE $sample" >"$WORK/send-late.test"
ipptool -T 10 -t -d job="$CREATED" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/send-late.test" >"$WORK/send-late.out" 2>&1 ||
  { cat "$WORK/send-late.out" >&2; fail "the late Send-Document was refused"; }
[ "$(job_end receipt "$CREATED")" = "completed Printed" ] || fail "job $CREATED ended as '$(job_end receipt "$CREATED")'"
wait_until 3 printer_let_go || fail "the printer's connection stayed open after job $CREATED"
[ "$(jobs_kept)" = $((kept + 2)) ] || fail "the printer kept $(($(jobs_kept) - kept)) jobs, not 2"
note "a job printed while another waited for its document: the printer was let go of, and the other printed later"
running "$APP_PID" || fail "the server died"

# A printer deleted while its job waits for paper: the job prints, then the
# printer goes, and its connection with it.
printer_state "paper out"
ipp_print receipt "$sample" image/png
"$TILLPRINT_APP" delete -d receipt || fail "tillprint-app delete refused a printer with a job"
printer_state "paper ok"
no_printers() { [ -z "$("$TILLPRINT_APP" printers)" ]; }
wait_until 20 no_printers || fail "the deleted printer is still listed after its job"
wait_until 3 printer_let_go || fail "the deleted printer's connection stayed open"
[ "$(jobs_kept)" = $((kept + 3)) ] || fail "the deleted printer's job did not print"
running "$APP_PID" || fail "the server died"
note "a printer deleted while its job waited: the job printed, then the printer and its connection went"
