#!/usr/bin/env bash
# What shops met printing through the README's queue, under a cupsd of the
# test's own with tillprint-virtual as the printer:
#   (a) the README's install line: the PPD tells the backend there are no
#       supply levels, and collated copies are the queue's default;
#   (b) Windows-1252 text with a euro sign prints as its UTF-8 form does, and
#       so does ISO-8859-15 text whose job names its character set;
#   (c) a job's Cutting=0 cuts nothing, though the queue cuts every receipt,
#       and Cutting=9 prints as Cutting=0 with one WARNING naming the choices;
#   (d) lp -n 3 prints three receipts cut apart, and two copies of a document
#       of two pages, text and PDF, come out p1 p2 p1 p2, each page cut off;
#   (e) a job cancelled while the printer is out of paper ends as cancelled,
#       with no error left on the queue and the alert up while the paper is
#       out; the next job clears it;
#   (f) a printer switched off when the job comes, then on without paper,
#       shows the paper alert, and prints once paper is loaded;
#   (g) the test page names the job by its name and user (not its number).
source "$(dirname "$0")/lib.sh"

need_ppds
need_private_cupsd fonts-dejavu-core cups-ipp-utils
need_programs mkfifo ipptool
[ -x "$TILLPRINT_VIRTUAL" ] || fail "tillprint-virtual was not built: $TILLPRINT_VIRTUAL"

make_work_dir
start_private_cupsd
model=$(basename "$TILLPRINT_PPD_DIR")/tills80.ppd
start_operated_virtual virtual

printed_jobs() { grep -c '^job [0-9]*: ' "$WORK/virtual.out" || true; }
alert_shown() { lpstat -l -p "$1" | grep -q "Alerts:.*media-empty-error"; }
queue_idle() { lpstat -p "$1" | grep -q "is idle"; }
job_ended() { grep -q "^$1 " <<<"$(lpstat -W completed -o "${1%-*}" 2>/dev/null)"; }
in_log() { grep -q "\[Job $1\] $2" "$WORK/log/error_log"; }

# Prints and returns once the printer has the job; sets JOB (queue-N) and
# PRINTED (the job's number at the printer).
submit() {
  local request count
  count=$(printed_jobs)
  request=$(lp "$@") || { show_logs; fail "lp refused $*"; }
  JOB=$(job_id_of "$request")
  PRINTED=$((count + 1))
  wait_until 60 grep -q "^job $PRINTED: " "$WORK/virtual.out" || { show_logs; fail "the printer did not get $JOB"; }
  wait_job_completed "$JOB"
}
# The job as pages and cuts: P<rows> for a page, C for a cut.
pages_and_cuts() {
  "$TILLPRINT_PREVIEW" --list "$WORK/virtual/job-$1.bin" |
    awk '/band/ { r += $(NF - 1) } /end of page/ { printf "P%d ", r; r = 0 } /cut/ { if (r) { printf "P%d ", r; r = 0 } printf "C " } END { print "" }' |
    sed 's/ $//'
}
band_rows_of() { band_rows "$WORK/virtual/job-$1.bin"; }
# Pages and cuts that are the same page COUNT times, each cut off.
same_page_cut() {
  local got=$1 count=$2 first
  first=${got%% *}
  [ "$got" = "$(for ((i = 0; i < count; i++)); do printf '%s C ' "$first"; done | sed 's/ $//')" ]
}
# Two copies of two different pages, collated and each cut off.
two_collated() {
  [[ "$1" =~ ^P([0-9]+)\ C\ P([0-9]+)\ C\ P([0-9]+)\ C\ P([0-9]+)\ C$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[3]}" ] && [ "${BASH_REMATCH[2]}" = "${BASH_REMATCH[4]}" ] &&
    [ "${BASH_REMATCH[1]}" != "${BASH_REMATCH[2]}" ]
}

# (a) The README's install line, with the virtual printer's address.
install_line=$(awk '/^lpadmin -p receipt -E -v socket:/ { on = 1 } on { line = line $0; if (!sub(/\\$/, "", line)) exit } END { print line }' \
  "$TILLPRINT_SOURCE_DIR/README.md")
[ -n "$install_line" ] || fail "(a) the README has no install line"
note "(a) $install_line"
eval "${install_line/PRINTER-ADDRESS:9100/127.0.0.1:$virtual_port}" 2>/dev/null || { show_logs; fail "(a) the install line failed"; }
grep -qx '\*cupsSNMPSupplies: False' "$conf/ppd/receipt.ppd" || fail "(a) the queue's PPD does not turn the SNMP probe off"
grep -qx '\*DefaultCutEach: 1' "$conf/ppd/receipt.ppd" || fail "(a) copies are not cut apart by default"

# (b) A euro sign in Windows-1252 (0x80), in ISO-8859-15 (0xA4) and in UTF-8.
printf 'Coffee        \342\202\254 2,50\n' >"$WORK/utf8.txt"
printf 'Coffee        \200 2,50\n' >"$WORK/cp1252.txt"
printf 'Coffee        \244 2,50\n' >"$WORK/latin9.txt"
submit -d receipt "$WORK/utf8.txt"
utf8=$PRINTED
submit -d receipt "$WORK/cp1252.txt"
diff <(band_rows_of "$utf8") <(band_rows_of "$PRINTED") >/dev/null || fail "(b) the Windows-1252 euro prints otherwise than the UTF-8 one"
# The character set a job names in its document-format, as IPP clients send it.
cat >"$WORK/print-latin9.test" <<'TEST'
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name root
  ATTR mimeMediaType document-format "text/plain;charset=iso-8859-15"
  FILE $filename
  STATUS successful-ok
  EXPECT job-id OF-TYPE integer
  DISPLAY job-id
}
TEST
count=$(printed_jobs)
ipptool -t -f "$WORK/latin9.txt" "ipp://127.0.0.1:$port/printers/receipt" "$WORK/print-latin9.test" >"$WORK/ipptool.out" ||
  { cat "$WORK/ipptool.out"; fail "(b) ipptool's Print-Job failed"; }
number=$(sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' "$WORK/ipptool.out" | head -1)
[ -n "$number" ] || { cat "$WORK/ipptool.out"; fail "(b) ipptool showed no job-id"; }
wait_until 60 grep -q "^job $((count + 1)): " "$WORK/virtual.out" || { show_logs; fail "(b) the printer did not get the ISO-8859-15 job"; }
wait_job_completed "receipt-$number"
diff <(band_rows_of "$utf8") <(band_rows_of $((count + 1))) >/dev/null || fail "(b) the ISO-8859-15 euro prints otherwise than the UTF-8 one"
in_log "$number" "Text read in the character set iso-8859-15" || { show_logs; fail "(b) the named character set was not used"; }
note "(b) the euro prints alike in UTF-8, Windows-1252 and named ISO-8859-15"

# (c) A Cutting value that is none of the choices.
submit -d receipt -o Cutting=0 "$WORK/utf8.txt"
no_cut=$PRINTED
[[ "$(pages_and_cuts "$no_cut")" != *C* ]] || fail "(c) the job's Cutting=0 cut, on a queue that cuts after every receipt"
submit -d receipt -o Cutting=9 "$WORK/utf8.txt"
cmp -s "$WORK/virtual/job-$no_cut.bin" "$WORK/virtual/job-$PRINTED.bin" || fail "(c) Cutting=9 printed otherwise than Cutting=0"
[ "$(grep -c "\[Job ${JOB##*-}\] Cutting=9 is not one of its choices (0 No cut (printers without a cutter), 1 Cut before the job, 2 Partial cut before the job, 3 Cut after the job, 4 Partial cut after the job); the job is printed as with 0: No cut (printers without a cutter)$" "$WORK/log/error_log")" = 1 ] ||
  { show_logs; fail "(c) not one WARNING for Cutting=9"; }
note "(c) Cutting=9: one warning, printed as Cutting=0"

# (d) Copies: one page three times, and two pages (one line, then three) twice.
submit -d receipt -n 3 "$WORK/utf8.txt"
got=$(pages_and_cuts "$PRINTED")
same_page_cut "$got" 3 || fail "(d) -n 3 printed '$got', not three receipts cut apart"
printf 'one\f1\n2\n3\n' >"$WORK/two.txt"
submit -d receipt -n 2 "$WORK/two.txt"
got=$(pages_and_cuts "$PRINTED")
two_collated "$got" || fail "(d) two copies of the two-page text printed '$got'"
cat >"$WORK/two.ps" <<'PS'
%!PS
<< /PageSize [204 300] >> setpagedevice
0 setgray 0 260 204 40 rectfill showpage
0 setgray 0 0 204 300 rectfill showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$WORK/two.pdf" "$WORK/two.ps" >/dev/null || fail "gs could not make the PDF"
submit -d receipt -n 2 "$WORK/two.pdf"
got=$(pages_and_cuts "$PRINTED")
two_collated "$got" || fail "(d) two copies of the two-page PDF printed '$got'"
note "(d) -n 3: $(pages_and_cuts $((PRINTED - 2))); two copies of two pages: $got"

# (e) Cancelled while waiting for paper.
printer_state paper out
request=$(lp -d receipt "$WORK/utf8.txt") || fail "(e) lp refused the job"
JOB=$(job_id_of "$request")
wait_until 60 alert_shown receipt || { lpstat -l -p receipt; show_logs; fail "(e) no paper alert"; }
cancel "$JOB" || fail "(e) the job could not be cancelled"
wait_until 60 job_ended "$JOB" || { show_logs; fail "(e) the cancelled job did not end"; }
lpstat -W completed -l -o receipt | grep -A1 "^$JOB " | grep -q "No pages found" && fail "(e) the cancelled job says 'No pages found!'"
in_log "${JOB##*-}" "No pages found!" && fail "(e) the log says 'No pages found!' for the cancelled job"
alert_shown receipt || { lpstat -l -p receipt; fail "(e) the alert went while the paper is still out"; }
printer_state paper ok
wait_until 60 queue_idle receipt || { lpstat -l -p receipt; fail "(e) the queue did not become idle"; }
lpstat -l -p receipt | grep -q "Waiting for printer to finish" && { lpstat -l -p receipt; fail "(e) a stale message on the idle queue"; }
submit -d receipt "$WORK/utf8.txt"
! alert_shown receipt || { lpstat -l -p receipt; fail "(e) the next job left the old alert up"; }
note "(e) cancelled while out of paper: ended as cancelled, alert kept, cleared by the next job"

# (f) The printer off when the job comes, then on out of paper.
late_port=$("$LOOPBACK_CAPTURE" free-port)
lpadmin -p late -E -v "socket://127.0.0.1:$late_port" -m "$model" 2>/dev/null || fail "(f) lpadmin failed"
request=$(lp -d late "$WORK/utf8.txt") || fail "(f) lp refused the job"
JOB=$(job_id_of "$request")
wait_until 60 in_log "${JOB##*-}" "The backend has not reached the printer yet" || { show_logs; fail "(f) the check did not wait for the printer"; }
mkfifo "$WORK/late.in"
"$TILLPRINT_VIRTUAL" --listen "127.0.0.1:$late_port" --out "$WORK/late" --paper out <"$WORK/late.in" >"$WORK/late.out" 2>&1 &
STARTED_PIDS+=("$!")
exec 8>"$WORK/late.in"
wait_until 90 alert_shown late || { lpstat -l -p late; show_logs; fail "(f) no paper alert from the printer that came on out of paper"; }
echo "paper ok" >&8
wait_until 60 grep -Eq '^job 1: .* [1-9][0-9]* bands?,' "$WORK/late.out" || { cat "$WORK/late.out"; fail "(f) the receipt was not printed after the paper came"; }
wait_job_completed "$JOB"
note "(f) off, then on out of paper: alert shown, printed once paper was loaded"

# (g) The test page: its first lines as a text job of the same lines prints them.
submit -d receipt -t "Till 3 test" /usr/share/cups/data/testprint
test_page=$PRINTED
nickname=$(sed -n 's/^\*NickName: "\(.*\)"$/\1/p' "$conf/ppd/receipt.ppd")
{
  echo "Printer Test Page"
  echo
  echo "Queue: receipt"
  echo "Model: $nickname"
  echo "Paper: 576 dots at 203 dpi, 48 columns of text"
  echo "Job: Till 3 test, sent by root"
} | fold -s -w 48 | sed 's/ $//' >"$WORK/top.txt"
submit -d receipt -o CutEach=0 -o Cutting=0 "$WORK/top.txt"
top_rows=$(band_rows_of "$PRINTED" | wc -l)
diff <(band_rows_of "$PRINTED") <(band_rows_of "$test_page" | head -n "$top_rows") >/dev/null ||
  fail "(g) the test page's first lines are not the queue, model, paper and the job's name and user"
note "(g) the test page: queue, model, paper, then 'Job: Till 3 test, sent by root'"

echo "cups_shopfaults: all checks passed"
