#!/usr/bin/env bash
# tillprint-app served on 127.0.0.1 with tillprint-virtual behind a
# socket:// device, driven by ipptool and its own sub-commands: a grey page
# sent as PWG raster prints the filter's bytes, and as PNG the picture
# filter's, for the same settings, raw ESC/POS passes unchanged, a changed default outlives a
# restart, a printer added is deleted by its number, and bad documents and
# values are refused with nothing printed.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils
need_programs ipptool mkfifo

app_with_printer
"$TILLPRINT_APP" printers | grep -qx receipt || fail "tillprint-app printers does not list receipt"
note "printer receipt on socket://127.0.0.1:$PRINTER_PORT"

# The same grey page as PWG raster and PNG for IPP, and as CUPS raster for the filter.
read -r width height < <("$GREY_PAGE" om_receipt_72x210mm "$WORK/page")
note "grey page of $width x $height dots"

# Prints the document and compares the printer's bytes with the filter's
# for the page's CUPS raster and the filter options given.
expect_as_filter() {
  local what=$1 document=$2 format=$3 options=$4 got
  shift 4
  ipp_print receipt "$document" "$format" "$@"
  got=$(printed_job)
  expect_whole_commands "$what" "$got"
  filter_bytes "$WORK/page.ras" "$options" >"$WORK/expected.bin"
  expect_bytes "$what" "$got" "$(hex_of "$WORK/expected.bin")"
}

# A new printer's defaults, as the shipped PPDs': a partial cut after the job,
# and for the vendor command set a 15 mm feed to clear the cutter.
readonly DEFAULTS="Cutting=4 FeedDist=5"

# Each row: what, document, format, the filter's options, the job's attributes.
expect_as_filter "PWG raster, printer defaults" "$WORK/page.pwg" image/pwg-raster "$DEFAULTS"
# A PNG prints as the picture filter (beside the filter; with no PPD, on the
# 72 mm head) prints it: centred on the head, its white rows kept.
picture_bytes() {
  "$(dirname "$TILLPRINT_BIN")/tillprint-image" 1 tester title "$2" "$3" "$1" 2>"$WORK/filter.err" ||
    { cat "$WORK/filter.err" >&2; fail "the picture filter failed on $1"; }
}
ipp_print receipt "$WORK/page.png" image/png
got=$(printed_job)
picture_bytes "$WORK/page.png" 1 "$DEFAULTS" >"$WORK/expected.bin"
expect_bytes "PNG, printer defaults" "$got" "$(hex_of "$WORK/expected.bin")"
expect_as_filter "vendor attributes" "$WORK/page.pwg" image/pwg-raster \
  "ImageAlgorithm=4 Cutting=3 CashDrawer=1 Beeper=2 FeedDist=3 BlankSpace=0 PaperType=2" \
  "keyword halftone-method stucki" "keyword paper-cut after-job" "keyword cash-drawer start" \
  "integer beeper 2" "integer paper-feed 3" "keyword blank-space print" "keyword paper-type code-1"
# The engine's trace reaches the job's log at debug level.
app_log_has '\[Job [0-9]*\] ImageA:4 8$' ||
  fail "the job's log holds no trace of its page: $(grep -c 'Job' "$WORK"/app-*.log) job lines"
# print-darkness 100 from the configured 0 is the top density level.
expect_as_filter "print-darkness" "$WORK/page.pwg" image/pwg-raster "$DEFAULTS PrintDensity=2" "integer print-darkness 100"
# draft (3): the fixed threshold; high is 5; a method named exactly wins over print-quality.
expect_as_filter "print-quality draft" "$WORK/page.pwg" image/pwg-raster "$DEFAULTS ImageAlgorithm=0" "enum print-quality 3"
expect_as_filter "halftone-method over print-quality" "$WORK/page.pwg" image/pwg-raster "$DEFAULTS ImageAlgorithm=6" \
  "enum print-quality 5" "keyword halftone-method sierra"
# finishings trim is enum 11: a cut, the printer's partial one by default.
expect_as_filter "finishings trim" "$WORK/page.pwg" image/pwg-raster "$DEFAULTS" "enum finishings 11"
expect_as_filter "finishings trim, paper-cut none" "$WORK/page.pwg" image/pwg-raster "FeedDist=5 Cutting=3" \
  "enum finishings 11" "keyword paper-cut none"

# Raw ESC/POS from point-of-sale software goes to the printer unchanged.
printf '\x1b\x40receipt text\n\x1b\x64\x03\x1d\x56\x00' >"$WORK/raw.bin"
ipp_print receipt "$WORK/raw.bin" application/vnd.escpos
expect_bytes "raw ESC/POS" "$(printed_job)" "$(hex_of "$WORK/raw.bin")"

# IPP copies print as the filter prints a page's copies, whatever the
# format; with a cut per receipt each copy is cut from the next. The filter
# is given the copies as cupsd gives them, in the page's raster header.
# PAPPL itself offers copies 1 to 999 (and refuses more), each of which prints.
[ "$(printer_attribute receipt copies-supported)" = "copies-supported (rangeOfInteger) = 1-999" ] ||
  fail "copies-supported: $(printer_attribute receipt copies-supported)"
[ "$(printer_attribute receipt copies-default)" = "copies-default (integer) = 1" ] ||
  fail "copies-default: $(printer_attribute receipt copies-default)"
"$GREY_PAGE" om_receipt_72x210mm "$WORK/page2" copies=2 >/dev/null || fail "grey_page copies=2 failed"
"$GREY_PAGE" om_receipt_72x210mm "$WORK/page3" copies=3 >/dev/null || fail "grey_page copies=3 failed"
expect_copies_as_filter() {
  local what=$1 document=$2 format=$3 raster=$4 options=$5 got
  shift 5
  ipp_print receipt "$document" "$format" "$@"
  got=$(printed_job)
  expect_whole_commands "$what" "$got"
  case $raster in
    picture:*) picture_bytes "$document" "${raster#picture:}" "$options" >"$WORK/expected.bin" ;;
    *) filter_bytes "$raster" "$options" >"$WORK/expected.bin" ;;
  esac
  expect_bytes "$what" "$got" "$(hex_of "$WORK/expected.bin")"
}
# Each row: what, document, format, the filter's raster (or picture:COPIES, the
# picture filter given that many) and options, the job's attributes.
expect_copies_as_filter "PWG raster, 2 copies" "$WORK/page.pwg" image/pwg-raster "$WORK/page2.ras" "$DEFAULTS" \
  "integer copies 2"
expect_copies_as_filter "PNG, 3 copies" "$WORK/page.png" image/png picture:3 "$DEFAULTS" "integer copies 3"
expect_copies_as_filter "PWG raster, 2 copies cut apart" "$WORK/page.pwg" image/pwg-raster "$WORK/page2.ras" \
  "FeedDist=5 Cutting=4 CutEach=1" "integer copies 2" "keyword paper-cut after-each-receipt-partial"
expect_copies_as_filter "PNG, 2 copies cut apart" "$WORK/page.png" image/png picture:2 \
  "FeedDist=5 Cutting=3 CutEach=1" "integer copies 2" "keyword paper-cut after-each-receipt"
# Raw bytes are sent once per copy; cut apart, the job's feed and cut lie between.
ipp_print receipt "$WORK/raw.bin" application/vnd.escpos "integer copies 2"
cat "$WORK/raw.bin" "$WORK/raw.bin" >"$WORK/raw2.bin"
expect_bytes "raw ESC/POS, 2 copies" "$(printed_job)" "$(hex_of "$WORK/raw2.bin")"
ipp_print receipt "$WORK/raw.bin" application/vnd.escpos "integer copies 2" "keyword paper-cut after-each-receipt"
# 15 mm of feed at 203 dpi (FeedDist=5), then the vendor set's full cut.
printf '\x1b\x4a\x78\x1b\x69' | cat "$WORK/raw.bin" - "$WORK/raw.bin" >"$WORK/raw2cut.bin"
expect_bytes "raw ESC/POS, 2 copies cut apart" "$(printed_job)" "$(hex_of "$WORK/raw2cut.bin")"

# A default changed with the app's own sub-command is saved and outlives a restart.
"$TILLPRINT_APP" modify -d receipt -o paper-cut=after-job || fail "tillprint-app modify refused paper-cut"
[ "$(printer_attribute receipt paper-cut-default)" = "paper-cut-default (keyword) = after-job" ] ||
  fail "paper-cut-default is not after-job after modify: $(printer_attribute receipt paper-cut-default)"
app_stop
app_start
[ "$(printer_attribute receipt paper-cut-default)" = "paper-cut-default (keyword) = after-job" ] ||
  fail "paper-cut-default after the restart: $(printer_attribute receipt paper-cut-default)"
expect_as_filter "paper-cut default after a restart" "$WORK/page.pwg" image/pwg-raster "FeedDist=5 Cutting=3"

# The standard ESC/POS models default to the standard command set.
"$TILLPRINT_APP" add -d standard -m escpos_80mm -v "socket://127.0.0.1:$PRINTER_PORT" ||
  fail "tillprint-app add refused the escpos_80mm printer"
[ "$(printer_attribute standard command-set-default)" = "command-set-default (keyword) = standard" ] ||
  fail "escpos_80mm: $(printer_attribute standard command-set-default)"
ipp_print standard "$WORK/page.pwg" image/pwg-raster
filter_bytes "$WORK/page.ras" "CommandSet=1 Cutting=4" >"$WORK/expected.bin"
expect_bytes "standard command set" "$(printed_job)" "$(hex_of "$WORK/expected.bin")"

# A printer added while the server runs says its own number at once, and
# `delete` (which asks for it) finds the printer by it; the default printer
# stays.
[ "$(printer_attribute receipt printer-id)" = "printer-id (integer) = 1" ] ||
  fail "receipt: $(printer_attribute receipt printer-id)"
[ "$(printer_attribute standard printer-id)" = "printer-id (integer) = 2" ] ||
  fail "the printer added last: $(printer_attribute standard printer-id)"
"$TILLPRINT_APP" delete -d standard || fail "tillprint-app delete refused the printer added last"
[ "$("$TILLPRINT_APP" printers)" = receipt ] || fail "after delete the printers are: $("$TILLPRINT_APP" printers | xargs)"

# Bad input, last, so that every job above has its numbered connection.
before=$(jobs_kept)

# Each row: what, document, format, attribute, what the job's end must say.
bad_job() {
  local what=$1 document=$2 format=$3 attr=$4 want=$5 end
  if [ -n "$attr" ]; then ipp_print receipt "$document" "$format" "$attr"; else ipp_print receipt "$document" "$format"; fi
  end=$(job_end receipt "$JOB_ID")
  [[ $end == $want ]] || fail "$what: job $JOB_ID ended as '$end', expected '$want'"
  note "$what: $end"
}
printf 'not a picture at all\n' >"$WORK/bad.png"
head -c 2000 "$WORK/page.png" >"$WORK/cut.png"
# PAPPL 1.3 takes any document-format into the queue; a format it has no
# filter for then ends the job.
printf '%%!PS\nshowpage\n' >"$WORK/page.ps"
bad_job "PostScript" "$WORK/page.ps" application/postscript "" "aborted*"
# A corrupt PNG once sent PAPPL's own reader into an endless loop.
bad_job "text sent as PNG" "$WORK/bad.png" image/png "" "aborted*"
bad_job "PNG cut short" "$WORK/cut.png" image/png "" "aborted*"
# Out-of-range values are refused with the reason, never clamped.
bad_job "beeper 12" "$WORK/page.pwg" image/pwg-raster "integer beeper 12" "aborted*Unsupported beeper '12': from 0 to 9.*"
bad_job "unknown paper-cut" "$WORK/page.pwg" image/pwg-raster "keyword paper-cut sideways" "aborted*Unsupported paper-cut 'sideways'*"
sleep 1
[ "$(jobs_kept)" = "$before" ] || fail "a refused job sent bytes to the printer"
note "no refused job reached the printer"

# identify (IPP Identify-Printer, the web interface's button) beeps once.
ipptool -T 10 -d user=tester "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" identify-printer.test >"$WORK/identify.out" 2>&1 ||
  { cat "$WORK/identify.out" >&2; fail "Identify-Printer was refused"; }
expect_bytes "identify" "$(printed_job)" "1B 42 01 08"

# The printer's answers to DLE EOT in printer-state-reasons, through the
# status callback on Get-Printer-Attributes (PAPPL asks it at most once a
# second or so). Waits at most 5 seconds for the reasons to match.
reasons_become() {
  local want=$1 unwanted=$2 i reasons
  for ((i = 0; i < 25; i++)); do
    reasons=$(printer_attribute receipt printer-state-reasons)
    [[ $reasons == *$want* && ! $reasons =~ $unwanted ]] && { note "$3: $reasons"; return; }
    sleep 0.2
  done
  fail "$3: printer-state-reasons are '$reasons'"
}
# Each row: the printer's state lines, a reason that must show, reasons that must not.
printer_state "paper near-end"
printer_state "cover open"
reasons_become "media-low" "media-empty" "near end, cover open"
reasons_become "cover-open" "media-empty" "near end, cover open"
printer_state "cover closed"
printer_state "paper out"
# media-low and cover-open clear when the printer stops saying them.
reasons_become "media-empty" "media-low|cover-open" "paper out"
printer_state "paper ok"
reasons_become "none" "media-|cover-open" "paper back"

# A job for a printer out of paper waits before its first byte, saying why,
# and prints whole once the paper is back.
printer_state "paper out"
kept=$(jobs_kept)
ipp_print receipt "$WORK/page.png" image/png
for ((i = 0; i < 25; i++)); do
  message=$(ipptool -T 10 -tv -d job="$JOB_ID" "ipp://127.0.0.1:$APP_PORT/ipp/print/receipt" "$APP_TESTS_DIR/job.test" 2>&1 |
    sed -n 's/^ *job-state-message (textWithoutLanguage) = \(.*\)$/\1/p')
  [ "$message" = "Printer is out of paper - load a new roll" ] && break
  sleep 0.2
done
[ "$message" = "Printer is out of paper - load a new roll" ] || fail "the job waiting for paper says '$message'"
[[ $(printer_attribute receipt printer-state-reasons) == *media-empty* ]] ||
  fail "no media-empty while a job waits: $(printer_attribute receipt printer-state-reasons)"
[ "$(jobs_kept)" = "$kept" ] || fail "a job went to the printer while it was out of paper"
note "job $JOB_ID waits: $message"
printer_state "paper ok"
picture_bytes "$WORK/page.png" 1 "FeedDist=5 Cutting=3" >"$WORK/expected.bin"
expect_bytes "the job after the paper came back" "$(printed_job)" "$(hex_of "$WORK/expected.bin")"
[[ $(job_end receipt "$JOB_ID") == completed* ]] || fail "job $JOB_ID did not complete: $(job_end receipt "$JOB_ID")"

# A printer that does not answer: the job waits, and printer-state-reasons say why.
silent_port=$("$LOOPBACK_CAPTURE" free-port)
"$TILLPRINT_APP" add -d silent -m tillprint_72mm -v "socket://127.0.0.1:$silent_port" ||
  fail "tillprint-app add refused the silent printer"
ipp_print silent "$WORK/page.png" image/png
for ((i = 0; i < 50; i++)); do
  reasons=$(printer_attribute silent printer-state-reasons)
  [[ $reasons == *offline* ]] && break
  sleep 0.2
done
state=$(ipptool -T 10 -tv -d job="$JOB_ID" "ipp://127.0.0.1:$APP_PORT/ipp/print/silent" "$APP_TESTS_DIR/job.test" 2>&1 |
  sed -n 's/^ *job-state (enum) = \(.*\)$/\1/p')
note "silent printer: job $JOB_ID $state; $reasons"
[[ $state == pending || $state == processing ]] || fail "the job for a silent printer ended: $state"
[[ $reasons == *offline* ]] || fail "printer-state-reasons do not say the printer cannot be reached: $reasons"
# A job left waiting would hold the server's shutdown at the end of the test.
"$TILLPRINT_APP" cancel -d silent -a || true
