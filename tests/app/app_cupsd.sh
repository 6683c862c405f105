#!/usr/bin/env bash
# A CUPS queue on tillprint-app as any driverless client makes one: a cupsd
# of the test's own, a queue made with lpadmin -m everywhere on the app's IPP
# printer, and samples/receipt.pdf sent with lp. CUPS renders the PDF to PWG
# raster from the app's own attributes, and the receipt must reach the
# virtual printer whole.
source "$(dirname "$0")/app_lib.sh"

need_private_cupsd cups-ipp-utils
need_programs ipptool mkfifo

show_logs() {
  echo "--- cupsd error_log (last lines)" >&2
  grep -v ' \[Job [0-9]*\] *$' "$WORK/log/error_log" | tail -40 >&2 2>/dev/null || true
  echo "--- tillprint-app log (last lines)" >&2
  app_log | grep -v '^D' | tail -15 >&2
}

app_with_printer

start_private_cupsd driverless

# What every driverless client does: ask the printer what it takes.
lpadmin -p q -E -v "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" -m everywhere ||
  { show_logs; fail "lpadmin -m everywhere could not make a queue on the app"; }
note "queue q on ipp://127.0.0.1:$APP_PORT/ipp/print/receipt"
# cupsd makes the queue's PPD from the printer's attributes after lpadmin has
# returned; a job sent before that finds no way to print its PDF.
for ((i = 0; i < 300; i++)); do
  grep -q 'Printer "q" is now available' "$WORK/log/error_log" && break
  sleep 0.1
done
grep -q 'Printer "q" is now available' "$WORK/log/error_log" || { show_logs; fail "cupsd did not finish the queue"; }

request=$(lp -d q "$TILLPRINT_SOURCE_DIR/samples/receipt.pdf") || { show_logs; fail "lp refused the job"; }
note "$request"
job=$(job_id_of "$request")
received=$(printed_job) || { show_logs; exit 1; }
expect_whole_commands "$job" "$received"
# The page's bands, framed as the printer's defaults say, as the PPD queues
# do: a 15 mm feed (120 dots) and a partial cut after the job, no drawer.
expect_outline "$job" "$received" "$(cat <<EXPECTED
1B 40
1F 28 73 01 00 00
00
GS v 0 bands, 72 bytes a row
1D 0C
1B 4A 78
1B 6D
1B 40
EXPECTED
)"
expect_receipt_dots "$job" "$received" 400 1700

wait_job_completed "$job"
