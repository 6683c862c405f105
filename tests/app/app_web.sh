#!/usr/bin/env bash
# The web interface in a real browser: headless Chromium loads every page of
# tillprint-app on 127.0.0.1 (with avahi-daemon running or not, as the
# machine has it), each page comes whole with its footer and the server
# lives on after each; the receipt settings read in words. Screenshots of the
# printer and printing-defaults pages are kept in the build tree
# (tests/app/web-screenshots/).
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils chromium
need_programs ipptool mkfifo chromium

SHOTS=$PWD/web-screenshots
mkdir -p "$SHOTS"

app_with_printer
base=http://127.0.0.1:$APP_PORT

# The roll shows as a supply once the printer has answered a status query
# (PAPPL asks on a client's Get-Printer-Attributes).
for ((i = 0; i < 25; i++)); do
  [[ $(printer_attribute receipt printer-supply) == *level=100* ]] && break
  sleep 0.2
done
[[ $(printer_attribute receipt printer-supply) == *level=100* ]] ||
  fail "no paper roll among the supplies: $(printer_attribute receipt printer-supply)"

# One page in a browser of its own: its DOM, or a screenshot when a name is given.
browse() {
  local url=$1 shot=${2:-} profile
  profile=$(mktemp -d "$WORK/chromium.XXXXXX")
  local flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$profile" --window-size=1200,1600)
  if [ -n "$shot" ]; then
    timeout 60 chromium "${flags[@]}" --screenshot="$shot" "$url" >"$WORK/chromium.out" 2>&1
  else
    timeout 60 chromium "${flags[@]}" --dump-dom "$url" 2>"$WORK/chromium.out"
  fi
}

# Each row: the page's path and a text it must show.
pages=(
  "/|receipt"
  "/receipt|receipt"
  "/receipt/printing|Printing Defaults"
  "/receipt/media|Paper roll"
  "/receipt/supplies|Paper roll"
  "/receipt/jobs|Jobs"
  "/receipt/config|Location"
  "/config|Location"
  "/network|Network"
  "/security|Security"
  "/addprinter|Add Printer"
  "/logs|Logs"
)
for row in "${pages[@]}"; do
  path=${row%%|*}
  want=${row#*|}
  browse "$base$path" >"$WORK/page.html" || { cat "$WORK/chromium.out" >&2; fail "chromium could not load $path"; }
  running "$APP_PID" || { app_log | grep -v '^D' | tail -20 >&2; fail "tillprint-app died on $path"; }
  grep -q 'tillprint receipt printers' "$WORK/page.html" || fail "$path came without its footer"
  grep -q "$want" "$WORK/page.html" || fail "$path does not show '$want'"
  [ "$path" != /receipt/printing ] || cp "$WORK/page.html" "$WORK/printing.html"
  note "$path"
done

# The receipt settings in words, with their units; no attribute names.
for label in "Cut after each receipt" "Open at start" "Open at end" "Drawer pulse (ms" "Feed before cut (steps of 3 mm)" \
  "Halftoning" "Density (0% light, 100% dark)"; do
  grep -qF "$label" "$WORK/printing.html" || fail "printing defaults: no '$label'"
done
if grep -oE '<th>[^<]*</th>' "$WORK/printing.html" | grep -E '[a-z]+-[a-z]+:</th>'; then
  fail "printing defaults: a setting labelled with its attribute name"
fi
grep -q 'Print Darkness' "$WORK/printing.html" && fail "printing defaults: density shown as 'Print Darkness'"

browse "$base/receipt" "$SHOTS/printer.png" || { cat "$WORK/chromium.out" >&2; fail "no screenshot of the printer page"; }
browse "$base/receipt/printing" "$SHOTS/printing-defaults.png" ||
  { cat "$WORK/chromium.out" >&2; fail "no screenshot of the printing defaults page"; }
[ -s "$SHOTS/printer.png" ] && [ -s "$SHOTS/printing-defaults.png" ] || fail "a screenshot is empty"
running "$APP_PID" || fail "tillprint-app died taking the screenshots"
note "screenshots in $SHOTS"

# Discovery is said to be off once when avahi-daemon cannot be reached, and
# looking for network printers finds none rather than stopping anything.
if ! avahi-daemon --check 2>/dev/null; then
  [ "$(app_log | grep -c 'DNS-SD discovery is off')" = 1 ] || fail "the log does not say once that discovery is off"
fi
"$TILLPRINT_APP" devices >"$WORK/devices.out" 2>&1 || { cat "$WORK/devices.out" >&2; fail "tillprint-app devices failed"; }
running "$APP_PID" || fail "tillprint-app died listing devices"
