#!/usr/bin/env bash
# The 180 dpi drivers of tillprint-app served on 127.0.0.1 with
# tillprint-virtual behind them: the sample receipt printed at the head's
# width (64-byte rows on the 512-dot head, 45-byte on the 360-dot one), the
# feed counted in 180 dpi dots, and a page rendered at another resolution refused.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils imagemagick
need_programs ipptool mkfifo convert

# The printer is a 512-dot head at 180 dpi, as the driver says.
app_with_printer escpos_80mm_180dpi --dots 512 --dpi 180
for row in "printer-resolution-default|printer-resolution-default (resolution) = 180dpi" \
  "media-default|media-default (keyword) = om_receipt_72x3276mm" \
  "command-set-default|command-set-default (keyword) = standard"; do
  IFS='|' read -r name want <<<"$row"
  [ "$(printer_attribute receipt "$name")" = "$want" ] || fail "escpos_80mm_180dpi: $(printer_attribute receipt "$name")"
done
note "escpos_80mm_180dpi: 180 dpi, 72 mm media, standard commands"

# The sample receipt (576 x 670 pixels) is wider than the 512-dot head and
# shrinks to it: 64-byte rows, 596 rows (670 x 512 / 576, its white foot
# kept), within a dot or two of the picture at 203 dpi drawn at 180
# (670 x 180 / 203 = 594).
# One feed step is 3 mm, 21 dots (hex 15), before the cut.
ipp_print receipt "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png "integer paper-feed 1" "keyword paper-cut after-job"
job=$(printed_job)
expect_whole_commands "80 mm 180 dpi receipt" "$job"
escpos_outline "$job" | grep -qx "GS v 0 bands, 64 bytes a row" || { escpos_outline "$job" >&2; fail "the receipt's rows are not 64 bytes"; }
got=$(hex_of "$job")
[ "${got: -26}" = "1B 4A 15 1D 56 41 00 1B 40" ] || fail "the receipt ends ${got: -40}, not with a 21-dot feed and the cut"
read -r rows _ _ < <(band_stats "$job")
read -r _ _ left right < <(band_edges "$job")
# Against the picture's own inked box (ImageMagick's trim geometry, WxH+X+Y,
# at 203 pixels an inch): every length scaled by 180 / 203, within the
# rounding of the scaling and the halftone's edge.
IFS='x+' read -r ink_w ink_h ink_x _ < <(convert "$TILLPRINT_SOURCE_DIR/samples/receipt.png" -format '%@\n' info:)
near() { [ $(($1 * 203 - $2 * 180)) -le $((3 * 203)) ] && [ $(($2 * 180 - $1 * 203)) -le $((3 * 203)) ]; }
near "$rows" 670 && near "$left" "$ink_x" && near "$right" $((ink_x + ink_w - 1)) ||
  fail "at 180 dpi $rows rows, dots $left to $right, from a picture of 670 rows inked over ${ink_w}x$ink_h at $ink_x"
listing=$PRINTED/job-$(cat "$WORK/printer.seen").txt
grep -q "GS v 0" "$listing" || fail "the printer's listing shows no raster"
! grep -q "past the .*-dot head are lost" "$listing" || fail "the receipt is wider than the 512-dot head"
note "sample receipt on escpos_80mm_180dpi: $rows rows in 64-byte bands, dots $left to $right, feed 21 dots"

# A PWG raster page rendered at 203 dpi would print 12.8% too large: refused.
"$GREY_PAGE" om_receipt_72x210mm "$WORK/page" >/dev/null
ipp_print receipt "$WORK/page.pwg" image/pwg-raster
end=$(job_end receipt "$JOB_ID")
[[ $end == aborted* ]] || fail "a 203 dpi page on the 180 dpi printer ended '$end'"
app_log_has "Page at 203x203 dpi: the printer prints 180 dpi." || fail "the log does not say why the page was refused"
# The printer gets what a job with no page sends, and no raster.
refused=$(printed_job)
[ "$(hex_of "$refused")" = "1B 40 1B 40" ] || fail "the refused page sent $(hex_of "$refused" | head -c 60)"
note "a 203 dpi PWG page on the 180 dpi printer: $end"

"$TILLPRINT_APP" add -d narrow -m escpos_58mm_180dpi -v "socket://127.0.0.1:$PRINTER_PORT" ||
  fail "tillprint-app add refused the escpos_58mm_180dpi printer"
ipp_print narrow "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png
job=$(printed_job)
escpos_outline "$job" | grep -qx "GS v 0 bands, 45 bytes a row" || { escpos_outline "$job" >&2; fail "the 58 mm receipt's rows are not 45 bytes"; }
read -r _ _ left right < <(band_edges "$job")
[ "$right" -le 359 ] || fail "the 58 mm receipt printed up to dot $right of 360"
note "sample receipt on escpos_58mm_180dpi: 45-byte bands, dots $left to $right"
