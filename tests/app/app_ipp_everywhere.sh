#!/usr/bin/env bash
# ipptool's own conformance files (cups-ipp-utils' ipp-everywhere.test,
# ipp-2.0.test and ipp-1.1.test) against a printer of each driver: no test
# fails. On the first printer each file runs twice, in turn, after a
# Get-Printer-Attributes, so that no answer depends on the requests before it.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo
suites=/usr/share/cups/ipptool
[ -f "$suites/ipp-everywhere.test" ] || skip "no $suites/ipp-everywhere.test"

app_with_printer
read -r _ _ < <("$GREY_PAGE" om_receipt_72x210mm "$WORK/page")

# One file against one printer: every test passes. Debian ships no sample
# documents: ipptool stops at the first test that prints one, after the
# attribute and operation tests, saying it cannot read the file.
run_suite() {
  local driver=$1 file=$2 out=$WORK/$driver-$file-$RANDOM.out passed failed
  (cd "$suites" && ipptool -I -V 2.0 -T 30 -tf "$WORK/page.pwg" "ipp://127.0.0.1:$APP_PORT/ipp/print/$driver" "$file") \
    >"$out" 2>&1 || true
  passed=$(grep -c '\[PASS\]' "$out" || true)
  failed=$(grep -c '\[FAIL\]' "$out" || true)
  [ "$passed" -gt 20 ] || { cat "$out" >&2; fail "$driver, $file: only $passed tests passed"; }
  [ "$failed" = 0 ] || { grep -B2 -A12 '\[FAIL\]' "$out" >&2; fail "$driver, $file: $failed tests failed"; }
  note "$driver, $file: $passed passed, $(grep -c '\[SKIP\]' "$out" || true) skipped"
  running "$APP_PID" || fail "tillprint-app died under $file"
}

for driver in tillprint_72mm tillprint_80mm escpos_58mm escpos_80mm; do
  "$TILLPRINT_APP" add -d "$driver" -m "$driver" -v "socket://127.0.0.1:$PRINTER_PORT" ||
    fail "tillprint-app add refused $driver"
  # printer-up-time counts whole seconds from the printer's start, and must be above 0.
  wait_until 10 eval '[[ $(printer_attribute "$driver" printer-up-time) =~ =\ [1-9] ]]' ||
    fail "$driver: printer-up-time stays 0"
  if [ "$driver" = tillprint_72mm ]; then
    printer_attribute "$driver" printer-name >/dev/null
    for file in ipp-everywhere.test ipp-1.1.test ipp-2.0.test ipp-everywhere.test ipp-2.0.test ipp-1.1.test; do
      run_suite "$driver" "$file"
    done
  else
    run_suite "$driver" ipp-everywhere.test
  fi
  # The suite's jobs are spooled and may still be printing; the next
  # printer shares the device and asks it for its status first, which a
  # printer still busy with a connection does not answer.
  wait_until 60 no_active_jobs "$driver" || fail "$driver: the suite's jobs did not end"
  wait_until 60 printer_done || fail "$driver: the printer did not finish the suite's jobs"
done

# The values the files do not look at, as the printer's default media has them.
expect_attribute() {
  local got
  got=$(printer_attribute tillprint_72mm "$1")
  [[ $got == *"$2"* ]] || fail "$1: '$got', not '$2'"
}
expect_attribute orientation-requested-default "= portrait"
expect_attribute print-darkness-default "(integer) = 0"
expect_attribute jpeg-k-octets-supported "(rangeOfInteger) = 0-65536"
expect_attribute overrides-supported "= document-number,pages"
expect_attribute media-col-database "{media-bottom-margin=0 media-left-margin=0 media-right-margin=0 media-size={x-dimension=7200 y-dimension=327600} media-size-name=om_receipt_72x3276mm media-top-margin=0}"
