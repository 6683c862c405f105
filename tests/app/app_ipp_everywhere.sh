#!/usr/bin/env bash
# ipptool's IPP Everywhere suite (cups-ipp-utils' ipp-everywhere.test, with
# the IPP/1.1 and 2.0 tests it includes) against a printer of each driver.
# Every test passes but the few docs/printer-application.md lists under the printer
# application's IPP Everywhere conformance, and those fail for the reasons
# listed there only.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo
suite=/usr/share/cups/ipptool/ipp-everywhere.test
[ -f "$suite" ] || skip "no $suite"

# What PAPPL 1.3.1 answers and the application cannot change (docs/printer-application.md).
known_reasons=(
  'Duplicate "printer-strings-languages-supported" attribute'
  'orientation-requested-default'
  'EXPECTED: overrides-supported'
  'SAME-COUNT-AS uri-(security|authentication)-supported'
)

app_with_printer
read -r _ _ < <("$GREY_PAGE" om_receipt_72x210mm "$WORK/page")

for driver in tillprint_72mm tillprint_80mm escpos_58mm escpos_80mm; do
  "$TILLPRINT_APP" add -d "$driver" -m "$driver" -v "socket://127.0.0.1:$PRINTER_PORT" ||
    fail "tillprint-app add refused $driver"
  # printer-up-time counts whole seconds from the printer's start, and must be above 0.
  sleep 1.2
  (cd "$(dirname "$suite")" &&
    ipptool -I -V 2.0 -T 30 -tf "$WORK/page.pwg" "ipp://127.0.0.1:$APP_PORT/ipp/print/$driver" "$suite") \
    >"$WORK/$driver.out" 2>&1 || true
  passed=$(grep -c '\[PASS\]' "$WORK/$driver.out" || true)
  failed=$(grep -c '\[FAIL\]' "$WORK/$driver.out" || true)
  [ "$passed" -gt 20 ] || { cat "$WORK/$driver.out" >&2; fail "$driver: only $passed tests passed"; }
  # Each line a failed test gives for its failure must be a known reason.
  awk '/\[FAIL\]/ {failing = 1; next} /\[(PASS|SKIP)\]/ || /^"/ {failing = 0} failing' "$WORK/$driver.out" |
    grep -E 'EXPECTED:|GOT:|Duplicate' | sort -u >"$WORK/$driver.reasons" || true
  while IFS= read -r line; do
    known=
    for reason in "${known_reasons[@]}"; do
      [[ $line =~ $reason ]] && known=yes
    done
    [ -n "$known" ] || { grep -B2 -A10 '\[FAIL\]' "$WORK/$driver.out" >&2; fail "$driver: a failure docs/printer-application.md does not list: $line"; }
  done <"$WORK/$driver.reasons"
  note "$driver: $passed passed, $failed failed for the listed reasons, $(grep -c '\[SKIP\]' "$WORK/$driver.out" || true) skipped"
  running "$APP_PID" || fail "tillprint-app died under the suite"
  # The suite's jobs are spooled and may still be printing; the next
  # printer shares the device and asks it for its status first, which a
  # printer still busy with a connection does not answer.
  wait_until 60 no_active_jobs "$driver" || fail "$driver: the suite's jobs did not end"
  wait_until 60 printer_done || fail "$driver: the printer did not finish the suite's jobs"
done
