#!/usr/bin/env bash
# The driver as an administrator sets it up, under a cupsd of the test's own:
# the staged install's PPDs listed by lpinfo -m, a queue made with lpadmin on
# a socket:// device at 127.0.0.1 with queue defaults, and a job sent with lp
# and options. A loopback listener plays the printer and keeps what the socket
# backend sends: it must be the job's ESC/POS stream, the job must complete,
# and the page_log must hold its page.
source "$(dirname "$0")/lib.sh"

need_ppds
[ "$(id -u)" = 0 ] || skip "cupsd starts as root to run its filters as the lp user; this is not root"
need_packages cups cups-daemon cups-client cups-filters ghostscript
need_programs cupsd lpadmin lpinfo lpstat lp cupsfilter gs
getent passwd lp >/dev/null || skip "there is no lp user for cupsd to run filters as"

make_work_dir
root=$WORK/root
stage_install "$root"

# ServerBin: the system's helpers and backends, the staged filter. DataDir:
# the system's data, with the staged PPD folder in model/ where an install
# puts it, so lpinfo -m shows what a real install would list.
make_serverbin "$WORK/serverbin" "$root$TILLPRINT_FILTER_DIR/tillprint"
mirror_with "$WORK/data" "$(system_datadir)" model "$(basename "$TILLPRINT_PPD_DIR")" "$root$TILLPRINT_PPD_DIR"

conf=$WORK/etc
mkdir -p "$conf/ppd" "$WORK/cache" "$WORK/state" "$WORK/spool/tmp" "$WORK/log" "$WORK/client" "$WORK/home"
port=$("$LOOPBACK_CAPTURE" free-port)

cat >"$conf/cups-files.conf" <<CONF
User lp
Group lp
SystemGroup root
ServerRoot $conf
ServerBin $WORK/serverbin
DataDir $WORK/data
CacheDir $WORK/cache
StateDir $WORK/state
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
AccessLog $WORK/log/access_log
ErrorLog $WORK/log/error_log
PageLog $WORK/log/page_log
Printcap $WORK/printcap
FileDevice No
CONF

# Loopback only, no browsing or sharing, and no authentication: nothing but
# this test reaches the port.
cat >"$conf/cupsd.conf" <<CONF
LogLevel debug
Listen 127.0.0.1:$port
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
DefaultEncryption Never
ErrorPolicy abort-job
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

# The clients talk to this cupsd only, and read no lpoptions of the machine's.
export CUPS_SERVER=127.0.0.1:$port CUPS_SERVERROOT=$WORK/client HOME=$WORK/home

show_logs() {
  echo "--- error_log (last lines)" >&2
  tail -40 "$WORK/log/error_log" >&2 2>/dev/null || true
}

cupsd -f -c "$conf/cupsd.conf" -s "$conf/cups-files.conf" >"$WORK/log/cupsd.out" 2>&1 &
cupsd_pid=$!
STARTED_PIDS+=("$cupsd_pid")
for ((i = 0; i < 300; i++)); do
  grep -q 'scheduler is running' <<<"$(lpstat -r 2>/dev/null)" && break
  kill -0 "$cupsd_pid" 2>/dev/null || { cat "$WORK/log/cupsd.out"; show_logs; fail "cupsd stopped while starting"; }
  sleep 0.1
done
grep -q 'scheduler is running' <<<"$(lpstat -r 2>/dev/null)" || { show_logs; fail "cupsd did not answer on 127.0.0.1:$port"; }
note "cupsd (PID $cupsd_pid) on 127.0.0.1:$port"

models=$(lpinfo -m)
for ppd in tillp72.ppd tillp80.ppd; do
  model=$(basename "$TILLPRINT_PPD_DIR")/$ppd
  grep -q "^$model " <<<"$models" || { echo "$models" | grep -i tillprint; fail "lpinfo -m does not list $model"; }
  note "lpinfo -m: $(grep "^$model " <<<"$models")"
done

# The printer: takes one connection and keeps its bytes.
"$LOOPBACK_CAPTURE" listen "$WORK/printer.port" "$WORK/printed.bin" 300 &
printer_pid=$!
STARTED_PIDS+=("$printer_pid")
for ((i = 0; i < 100; i++)); do
  [ -s "$WORK/printer.port" ] && break
  sleep 0.1
done
[ -s "$WORK/printer.port" ] || fail "the loopback printer did not start"
printer_port=$(cat "$WORK/printer.port")

# snmp=false: the backend asks no supply levels of a printer that has no SNMP.
lpadmin -p receipt -E -v "socket://127.0.0.1:$printer_port/?snmp=false" -m "$(basename "$TILLPRINT_PPD_DIR")/tillp72.ppd" ||
  { show_logs; fail "lpadmin could not make the queue"; }
note "queue receipt on socket://127.0.0.1:$printer_port"

# Queue defaults set as NAME-default reach the filter with every job, as the
# job's own options do (the filter reads no PPD default); the README says so.
queue_defaults=(Cutting=3 position=top)
job_options=(CashDrawer=1 FeedDist=2)
for option in "${queue_defaults[@]}"; do
  lpadmin -p receipt -o "${option%%=*}-default=${option#*=}" || fail "lpadmin refused $option as a default"
done
lp_args=()
for option in "${job_options[@]}"; do lp_args+=(-o "$option"); done
receipt=$TILLPRINT_SOURCE_DIR/samples/receipt.pdf
request=$(lp -d receipt "${lp_args[@]}" "$receipt") || { show_logs; fail "lp refused the job"; }
job=$(sed -n 's/^request id is \(receipt-[0-9]*\) .*/\1/p' <<<"$request")
[ -n "$job" ] || fail "lp did not give a job id: $request"
note "$request"

# The listener ends once the backend has sent the job and closed the
# connection (or after its own bounded wait).
printer_status=0
wait "$printer_pid" || printer_status=$?
forget_pid "$printer_pid"
[ "$printer_status" = 0 ] || { show_logs; fail "the loopback printer received no complete job"; }

# Done jobs (completed, aborted or canceled) leave the not-completed list;
# the scheduler's log says which end this one came to.
number=${job#receipt-}
for ((i = 0; i < 600; i++)); do
  grep -q "^$job " <<<"$(lpstat -W completed -o receipt 2>/dev/null)" && break
  sleep 0.1
done
grep -q "\[Job $number\] Job completed\.$" "$WORK/log/error_log" ||
  { lpstat -W all -o receipt || true; show_logs; fail "$job did not complete"; }
note "$job completed"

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
expect_bytes "$job (against cupsfilter)" "$WORK/printed.bin" "$(hex_of "$WORK/expected.bin")"

# page_log: printer, user, job number, [time], then the page and copies the
# filter reported; this CUPS writes one line per job, with "total" and the
# page count, where older ones wrote a line per page.
grep -Eq "^receipt [^ ]+ $number \[[^]]*\] (1|total) 1 " "$WORK/log/page_log" ||
  { cat "$WORK/log/page_log" >&2 || true; fail "page_log does not record page 1 of $job"; }
note "page_log: $(grep -E "^receipt [^ ]+ $number " "$WORK/log/page_log")"
