#!/usr/bin/env bash
# The web forms as a shop uses them, on tillprint-app on 127.0.0.1: the
# printing defaults form refuses each value a setting does not take (a
# cleared field, a word out of its list, print-quality=ultra), names the
# setting on the page and keeps what the shop had, through a restart too;
# "Add Printer" takes host:port and [v6]:port, auto-detects a printer that
# tells no model as the 80 mm model its page names, and says on the page why
# it refused a device. In headless Chromium: the host field takes a port, and
# at 390 px every page fits the window (screenshots in the build tree,
# tests/app/web-screenshots/).
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils chromium curl nodejs
need_programs ipptool mkfifo chromium curl node

SHOTS=$PWD/web-screenshots
mkdir -p "$SHOTS"

app_with_printer
base=http://127.0.0.1:$APP_PORT
jar=$WORK/cookies

# The form token of a page, as a browser gets it.
form_token() {
  curl -sf -c "$jar" -b "$jar" "$base$1" | grep -o 'name="session" value="[0-9a-f]*"' | head -1 | sed 's/.*value="//;s/"$//'
}

# Posts a form to a page (the token added); the answer's page is kept in
# $WORK/answer.html and its banner printed.
post_form() {
  local page=$1 data=$2 token
  token=$(form_token "$page")
  [ -n "$token" ] || fail "no form token on $page"
  curl -s -D "$WORK/answer.head" -c "$jar" -b "$jar" "$base$page" --data "session=$token&$data" >"$WORK/answer.html" ||
    fail "posting to $page failed"
  sed -n 's/.*<div class="banner">\(.*\)<\/div>.*/\1/p' "$WORK/answer.html"
}

# A printer default as ipptool reads it: "paper-feed-default (integer) = 5".
default_of() { printer_attribute "${2:-receipt}" "$1-default"; }

# What the shop had: every value taken and saved.
banner=$(post_form /receipt/printing "paper-cut=after-job&beeper=2&drawer-pulse=120&paper-feed=7&print-quality=high")
[ "$banner" = "Changes saved." ] || fail "the shop's own values: banner '$banner'"

# Each row: the posted field, the words the page says, and the default
# after it (the shop's, not the built-in one).
rejections=(
  "paper-cut=bogus|Paper cut was not saved: 'bogus' is not one of its choices; it stays Cut after each job.|paper-cut-default (keyword) = after-job"
  "beeper=12|Beeps after printing was not saved: '12' is not a whole number from 0 to 9; it stays 2.|beeper-default (integer) = 2"
  # A cleared field was stored as nothing, and the vendor models then cut into the print.
  "paper-feed=|Feed before cut (steps of 3 mm) was not saved: the field was empty; it takes a whole number from 0 to 100; it stays 7.|paper-feed-default (integer) = 7"
  "paper-feed=abc|Feed before cut (steps of 3 mm) was not saved: 'abc' is not a whole number from 0 to 100; it stays 7.|paper-feed-default (integer) = 7"
  "drawer-pulse=-5|Drawer pulse (ms, 0 = printer's own) was not saved: '-5' is not a whole number from 0 to 510; it stays 120.|drawer-pulse-default (integer) = 120"
  # Stored as -1, which every later answer carried.
  "print-quality=ultra|Print Quality was not saved: 'ultra' is not one of its choices; it stays high.|print-quality-default (enum) = high"
  "orientation-requested=9|Orientation was not saved: '9' is not one of its choices; it stays portrait.|orientation-requested-default (enum) = portrait"
  "print-scaling=stretch|Scaling was not saved: 'stretch' is not one of its choices; it stays auto.|print-scaling-default (keyword) = auto"
)
for row in "${rejections[@]}"; do
  IFS='|' read -r field words after <<<"$row"
  banner=$(post_form /receipt/printing "$field")
  [[ $banner == "$words Everything else was saved." ]] || fail "$field: the page says '$banner'"
  [ "$(default_of "${after%%-default*}")" = "$after" ] || fail "$field: $(default_of "${after%%-default*}"), not $after"
  note "$field refused, kept: $after"
done

# A refused value beside good ones: the good ones are saved, and the page
# shows the kept value in its field.
banner=$(post_form /receipt/printing "beeper=3&paper-feed=&cash-drawer=start")
[[ $banner == "Feed before cut (steps of 3 mm) was not saved: "*"Everything else was saved." ]] ||
  fail "mixed post: '$banner'"
grep -q 'name="paper-feed" min="0" max="100" value="7"' "$WORK/answer.html" || fail "the page does not show the kept feed"
[ "$(default_of beeper)" = "beeper-default (integer) = 3" ] || fail "beeper not saved beside the refused feed"
[ "$(default_of cash-drawer)" = "cash-drawer-default (keyword) = start" ] || fail "cash-drawer not saved"
# The values were refused before they were stored: none is put back later.
app_log_has "Put back to" && fail "a refused value reached the printer's defaults"

# What was kept and saved outlives a restart.
app_stop
app_start
for want in "paper-feed-default (integer) = 7" "beeper-default (integer) = 3" "print-quality-default (enum) = high" \
  "paper-cut-default (keyword) = after-job"; do
  [ "$(default_of "${want%%-default*}")" = "$want" ] || fail "after a restart: $(default_of "${want%%-default*}"), not $want"
done
note "kept values outlive a restart"

# A value the setting does not take, set another way (modify, IPP), goes
# back to the shop's within a second, not to the built-in one.
beeper_is() { [ "$(default_of beeper)" = "beeper-default (integer) = $1" ]; }
"$TILLPRINT_APP" modify -d receipt -o beeper=99 || fail "tillprint-app modify failed"
wait_until 20 app_log_has 'Unsupported beeper-default 99: from 0 to 9. Put back to' || fail "beeper=99 was not put back"
wait_until 10 beeper_is 3 || { grep -i "beeper\|guard\|Put back" "$WORK"/app-*.log >&2; fail "beeper put back to $(default_of beeper), not the shop's 3"; }

# A state that cannot be written: the page does not say saved, and says so
# once it can be written again.
# (A save under way may hold the file's place for a moment.)
block_state_file() { rm -f "$1" && mkdir "$1" 2>/dev/null; }
wait_until 10 block_state_file "$SNAP_COMMON/tillprint-app.state.new" || fail "the state's next file could not be blocked"
banner=$(post_form /receipt/printing "beeper=4")
[[ $banner == "Not saved: the settings could not be written to disk"* ]] || fail "an unwritten state: the page says '$banner'"
rmdir "$SNAP_COMMON/tillprint-app.state.new"
banner=$(post_form /receipt/printing "beeper=4")
[ "$banner" = "Changes saved." ] || fail "a written state: the page says '$banner'"
grep -q '^beeper-default 4$' "$SNAP_COMMON/tillprint-app.state" || fail "beeper 4 is not in the saved state"
note "Changes saved. only once the state is written"

# Add Printer with a port after the host, auto-detected: the virtual
# printer tells no device ID, so the 80 mm model is taken and the printer's
# page names it.
banner=$(post_form /addprinter "printer_name=byport&device_uri=socket&hostname=127.0.0.1:$PRINTER_PORT&driver_name=auto")
grep -qi '^Location: .*/byport' "$WORK/answer.head" || fail "host:port with auto-detect not added: '$banner'"
# The state names the model (PAPPL's own auto-detect kept "auto", no model).
state=$SNAP_COMMON/tillprint-app.state
wait_until 20 grep -q "driver=\"escpos_80mm\" .*name=\"byport\" uri=\"socket://127.0.0.1:$PRINTER_PORT\"" "$state" ||
  { grep '<Printer' "$state" >&2; fail "byport: not the 80 mm model on socket://127.0.0.1:$PRINTER_PORT"; }
curl -sf "$base/byport" | grep -q 'ESC/POS Receipt 80mm' || fail "the printer's page does not name the model taken"
"$TILLPRINT_APP" submit -d byport "$TILLPRINT_SOURCE_DIR/samples/receipt.png" >/dev/null || fail "byport took no job"
[ -s "$(printed_job)" ] || fail "nothing printed through the printer added by host:port"
note "host:port auto-detected as ESC/POS Receipt 80mm and printing"

# A bracketed IPv6 address with a port, the model named.
banner=$(post_form /addprinter "printer_name=byv6&device_uri=socket&hostname=%5B::1%5D:9101&driver_name=escpos_58mm")
grep -qi '^Location: .*/byv6' "$WORK/answer.head" || fail "[::1]:9101 not added: '$banner'"
wait_until 20 grep -q 'name="byv6" uri="socket://\[::1\]:9101"' "$state" ||
  { grep '<Printer' "$state" >&2; fail "byv6: not on socket://[::1]:9101"; }

# Refusals say why on the page, not on standard error only.
addrefusals=(
  "hostname=127.0.0.1:99999&driver_name=escpos_80mm|The printer was not added: '127.0.0.1:99999' is not a host name or address with an optional port"
  "hostname=127.0.0.1:$("$LOOPBACK_CAPTURE" free-port)&driver_name=auto|The printer was not added: it could not be reached at socket://127.0.0.1:"
)
for row in "${addrefusals[@]}"; do
  banner=$(post_form /addprinter "printer_name=refused&device_uri=socket&${row%%|*}")
  [[ $banner == "${row#*|}"* ]] || fail "${row%%|*}: the page says '$banner'"
done
curl -s -o /dev/null -w '%{http_code}' "$base/refused" | grep -q 404 || fail "a refused printer was added"
note "Add Printer refusals named on the page"

# In a browser: the host field takes a port (PAPPL's own pattern took none).
profile=$(mktemp -d "$WORK/chromium.XXXXXX")
timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$profile" --dump-dom \
  "$base/addprinter" >"$WORK/add.html" 2>"$WORK/chromium.out" || fail "chromium could not load /addprinter"
grep -o '<input[^>]*name="hostname"[^>]*>' "$WORK/add.html" >"$WORK/hostname.html" || fail "no host field"
grep -q 'pattern=' "$WORK/hostname.html" && fail "the host field still refuses host:port: $(cat "$WORK/hostname.html")"

# At 390 px every page fits the window in one column: Chromium opens each
# page in a 390 px window and, through its DevTools protocol, each page's
# scroll width and narrowest column are read (the pages refuse frames).
for i in 1 2 3 4 5 6; do
  "$TILLPRINT_APP" submit -d receipt -t "A receipt with a long name for the jobs table $i" \
    "$TILLPRINT_SOURCE_DIR/samples/receipt.png" >/dev/null || fail "job $i not taken"
done
pages=(/ /receipt /receipt/jobs /jobs /receipt/printing /receipt/media /receipt/supplies /receipt/config /config /addprinter
  /network /security /logs)
devtools_port=$("$LOOPBACK_CAPTURE" free-port)
profile=$(mktemp -d "$WORK/chromium.XXXXXX")
chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$profile" \
  --remote-debugging-address=127.0.0.1 --remote-debugging-port="$devtools_port" about:blank >"$WORK/chromium.out" 2>&1 &
STARTED_PIDS+=("$!")
wait_until 30 curl -sf -o /dev/null "http://127.0.0.1:$devtools_port/json/version" ||
  { cat "$WORK/chromium.out" >&2; fail "chromium's DevTools did not answer"; }
timeout 120 node --experimental-websocket "$APP_TESTS_DIR/page_layout.js" "$devtools_port" 390 "${pages[@]/#/$base}" \
  >"$WORK/layout.txt" || fail "the pages could not be measured"
for page in "${pages[@]}"; do
  read -r width window column < <(awk -v url="$base$page" '$1 == url { print $2, $3, $4 }' "$WORK/layout.txt")
  [ -n "$column" ] || { cat "$WORK/layout.txt" >&2; fail "$page: not measured"; }
  [ "$width" -le "$window" ] || fail "$page is $width px wide in a $window px window"
  # Side by side, PAPPL's two columns of 47% overlapped their headings.
  [ "$column" -ge $((window * 9 / 10)) ] ||
    fail "$page keeps a column $column px wide in a $window px window: its columns do not fold"
done
note "every page fits $window px, one column"

# Screenshots to look at, narrow and wide.
for shot in "/|home" "/receipt|printer" "/receipt/jobs|jobs" "/receipt/printing|defaults" "/addprinter|add-printer"; do
  for size in 390,900 1280,900; do
    profile=$(mktemp -d "$WORK/chromium.XXXXXX")
    timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars --user-data-dir="$profile" \
      --window-size="$size" --screenshot="$SHOTS/${shot#*|}-${size%%,*}.png" "$base${shot%%|*}" >"$WORK/chromium.out" 2>&1 ||
      fail "no screenshot of ${shot%%|*}"
  done
done
running "$APP_PID" || fail "tillprint-app died"
note "screenshots in $SHOTS"
