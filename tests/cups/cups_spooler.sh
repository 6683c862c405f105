#!/usr/bin/env bash
# The driver as an administrator sets it up, under a cupsd of the test's own:
# the staged install's PPDs listed by lpinfo -m, a queue made with lpadmin on
# a socket:// device at 127.0.0.1 with queue defaults, and a job sent with lp
# and options. A loopback listener plays the printer and keeps what the socket
# backend sends: it must be the job's ESC/POS stream, the job must complete,
# and the page_log must hold its page.
source "$(dirname "$0")/lib.sh"

need_ppds
need_private_cupsd

make_work_dir
start_private_cupsd

models=$(lpinfo -m)
for ppd in tillp72.ppd tillp80.ppd tills58.ppd tills80.ppd; do
  model=$(basename "$TILLPRINT_PPD_DIR")/$ppd
  grep -q "^$model " <<<"$models" || { echo "$models" | grep -i tillprint; fail "lpinfo -m does not list $model"; }
  note "lpinfo -m: $(grep "^$model " <<<"$models")"
done

# The printer: takes one connection and keeps its bytes.
start_capture_printer "$WORK/printed.bin"

# snmp=false: the backend asks no supply levels of a printer that has no SNMP.
lpadmin -p receipt -E -v "socket://127.0.0.1:$printer_port/?snmp=false" -m "$(basename "$TILLPRINT_PPD_DIR")/tillp72.ppd" ||
  { show_logs; fail "lpadmin could not make the queue"; }
note "queue receipt on socket://127.0.0.1:$printer_port"

# Queue defaults set as NAME-default reach the filter with every job, as the
# job's own options do.
queue_defaults=(Cutting=3 position=top)
job_options=(CashDrawer=1 FeedDist=2)
for option in "${queue_defaults[@]}"; do
  lpadmin -p receipt -o "${option%%=*}-default=${option#*=}" || fail "lpadmin refused $option as a default"
done
lp_args=()
for option in "${job_options[@]}"; do lp_args+=(-o "$option"); done
receipt=$TILLPRINT_SOURCE_DIR/samples/receipt.pdf
request=$(lp -d receipt "${lp_args[@]}" "$receipt") || { show_logs; fail "lp refused the job"; }
job=$(job_id_of "$request")
number=${job##*-}
[ -n "$job" ] || fail "lp did not give a job id: $request"
note "$request"

wait_capture_printer
wait_job_completed "$job"

# The same job through cupsfilter with the queue's PPD and all the options:
# the spooler must have delivered exactly that stream.
echo "ServerBin $WORK/serverbin" >"$WORK/cupsfilter-files.conf"
all_args=()
for option in "${queue_defaults[@]}" "${job_options[@]}"; do all_args+=(-o "$option"); done
cupsfilter -c "$WORK/cupsfilter-files.conf" -p "$conf/ppd/receipt.ppd" -m printer/tillprint -e \
  "${all_args[@]}" "$receipt" >"$WORK/expected.bin" 2>"$WORK/expected.log" ||
  { tail -20 "$WORK/expected.log"; fail "cupsfilter could not make the reference stream"; }
expect_outline "$job" "$WORK/printed.bin" "$(cat <<EXPECTED
1B 40
1F 28 73 01 00 00
10 04 02
10 04 04
1B 70 00 00 00
00
GS v 0 bands, 72 bytes a row
1D 0C
1B 4A 30
1B 69
1B 40
EXPECTED
)"
expect_receipt_dots "$job" "$WORK/printed.bin" 600 670
# The queue asks the printer for its status (PrinterStatus, on in the PPDs)
# after the job prologue; this listener never answers, so the job goes on
# after the one bound. cupsfilter has no printer to ask.
reference=$(hex_of "$WORK/expected.bin")
prologue="1B 40 1F 28 73 01 00 00"
[ "${reference:0:${#prologue}}" = "$prologue" ] || fail "unexpected cupsfilter prologue: ${reference:0:40}"
expect_bytes "$job (against cupsfilter)" "$WORK/printed.bin" "$prologue 10 04 02 10 04 04${reference:${#prologue}}"
grep -q "No status reply from the printer within 1 s" "$WORK/log/error_log" || fail "no note of the unanswered status query"

# page_log: printer, user, job number, [time], then the page and copies the
# filter reported; this CUPS writes one line per job, with "total" and the
# page count, where older ones wrote a line per page.
grep -Eq "^receipt [^ ]+ $number \[[^]]*\] (1|total) 1 " "$WORK/log/page_log" ||
  { cat "$WORK/log/page_log" >&2 || true; fail "page_log does not record page 1 of $job"; }
note "page_log: $(grep -E "^receipt [^ ]+ $number " "$WORK/log/page_log")"
