#!/usr/bin/env bash
# What tillprint-app tells a shop, checked against what holds: the roll as a
# supply as the printer's paper changes, a waiting job's message as paper and
# cover change, a printed job's message, `status` and `options` in words, the
# receipt settings for a requested-attributes list with a group, a default a
# job would refuse put back, and a second server on a taken port stopping.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils curl
need_programs ipptool mkfifo curl

app_with_printer
read -r _ _ < <("$GREY_PAGE" om_receipt_72x210mm "$WORK/page")

# Waits up to 5 seconds for printer-supply to hold the level (PAPPL asks the
# printer at most every second or so).
supply_becomes() {
  local want=$1 i supply
  for ((i = 0; i < 25; i++)); do
    supply=$(printer_attribute receipt printer-supply)
    [[ $supply == *"level=$want;"* ]] && { note "$2: $supply"; return; }
    sleep 0.2
  done
  fail "$2: printer-supply is '$supply'"
}
# Each row: the printer's state, the roll's level.
supply_becomes 100 "paper in"
printer_state "paper near-end"
supply_becomes 5 "paper near its end"
printer_state "paper out"
supply_becomes 0 "paper out"
[[ $(printer_attribute receipt printer-supply-description) == *"Paper roll"* ]] ||
  fail "the supply is not the paper roll: $(printer_attribute receipt printer-supply-description)"

# `status` says it in words, the date and the reasons apart.
out=$("$TILLPRINT_APP" status -d receipt) || fail "tillprint-app status failed"
[[ $out =~ ^receipt:\ idle\ since\ .*GMT\ -\ out\ of\ paper\.$ ]] || fail "tillprint-app status says '$out'"
note "status: $out"
# The web interface's status line says it too, in one sentence.
page=$(curl -s "http://127.0.0.1:$APP_PORT/receipt") || fail "the printer page did not load"
line=$(grep -o 'Idle, [^<]*' <<<"$page" | head -1)
[ "$line" = "Idle, 0 jobs, default printer, out of paper." ] || fail "the printer page's status line says '$line'"
note "printer page: $line"

# A job's message follows the printer: out of paper, then only the cover open.
job_message() {
  ipptool -T 10 -tv -d job="$1" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/job.test" 2>&1 |
    sed -n 's/^ *job-state-message (textWithoutLanguage) = \(.*\)$/\1/p'
}
message_becomes() {
  local i message
  for ((i = 0; i < 30; i++)); do
    message=$(job_message "$JOB_ID")
    [ "$message" = "$1" ] && { note "job $JOB_ID: $message"; return; }
    sleep 0.2
  done
  fail "job $JOB_ID says '$message', not '$1'"
}
ipp_print receipt "$WORK/page.png" image/png
message_becomes "Printer is out of paper - load a new roll"
printer_state "cover open"
printer_state "paper ok"
message_becomes "Printer cover is open - close it"
printer_state "cover closed"
printed_job >/dev/null
[ "$(job_end receipt "$JOB_ID")" = "completed Printed" ] || fail "the printed job says '$(job_end receipt "$JOB_ID")'"

# The receipt settings come back for "all" with more names, as CUPS asks.
cat >"$WORK/all.test" <<'EOF'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes all,media-col-database
  STATUS successful-ok
  EXPECT paper-cut-default
  EXPECT paper-cut-supported
  EXPECT cash-drawer-default
  EXPECT drawer-pulse-supported
  EXPECT halftone-method-default
  EXPECT media-col-database
}
EOF
ipptool -T 10 -t "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$WORK/all.test" >"$WORK/all.out" 2>&1 ||
  { cat "$WORK/all.out" >&2; fail "requested-attributes all,media-col-database drops the receipt settings"; }

# `options` lists the receipt settings in words.
"$TILLPRINT_APP" options -d receipt >"$WORK/options.out" || fail "tillprint-app options failed"
for line in "-o paper-cut=after-each-receipt .*Paper cut: Cut after each receipt" \
  "-o cash-drawer=start .*Cash drawer: Open at start" "-o drawer-pulse=0 to 510 .*Drawer pulse \(ms" \
  "-o blank-space=trim-both \(default\)"; do
  grep -qE -- "$line" "$WORK/options.out" || { cat "$WORK/options.out" >&2; fail "options: no line '$line'"; }
done

# A default a job would refuse does not stay, and jobs go on printing.
"$TILLPRINT_APP" modify -d receipt -o cash-drawer=bogus -o beeper=99999 || fail "tillprint-app modify failed"
for ((i = 0; i < 30; i++)); do
  [ "$(printer_attribute receipt cash-drawer-default)" = "cash-drawer-default (keyword) = none" ] &&
    [ "$(printer_attribute receipt beeper-default)" = "beeper-default (integer) = 0" ] && break
  sleep 0.2
done
[ "$(printer_attribute receipt cash-drawer-default)" = "cash-drawer-default (keyword) = none" ] ||
  fail "cash-drawer-default stays $(printer_attribute receipt cash-drawer-default)"
app_log_has 'Unsupported beeper-default 99999: from 0 to 9. Put back to 0.' || fail "the log does not say beeper was put back"
ipp_print receipt "$WORK/page.pwg" image/pwg-raster
filter_bytes "$WORK/page.ras" "Cutting=4 FeedDist=5" >"$WORK/expected.bin"
expect_bytes "a job after the bad defaults" "$(printed_job)" "$(hex_of "$WORK/expected.bin")"

# A second server on the taken port says so and stops.
mkdir -p "$WORK/second"
if SNAP_COMMON=$WORK/second timeout 20 "$TILLPRINT_APP" server -o server-port="$APP_PORT" \
  -o log-file="$WORK/second/log" >"$WORK/second.out" 2>&1; then
  fail "a second server on port $APP_PORT started"
fi
grep -q "unable to listen on localhost port $APP_PORT: Address already in use on 127.0.0.1" "$WORK/second.out" ||
  { cat "$WORK/second.out" >&2; fail "the second server did not say why it stopped"; }
running "$APP_PID" || fail "the first server died"
note "second server: $(head -1 "$WORK/second.out")"
