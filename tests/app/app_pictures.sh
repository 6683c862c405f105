#!/usr/bin/env bash
# Pictures print at their size: a picture's pixels are the printer's dots.
# As wide as the printable width (576 dots on the 72 mm models) or narrower
# it prints 1:1, wider it shrinks to that width, it is never enlarged, and
# the receipt is as long as the picture (app_picture_parity holds the dots
# to the queue's). Hostile files (a PWG
# page whose width wraps in 32 bits, a PNG at 2^32-1 pixels per metre, a
# JPEG at 65535 dpi, a 30000 x 30000 PNG, the large ones below, PWG streams
# with no page or cut short in one) each end their job with a message while
# the server goes on.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils imagemagick
need_programs ipptool mkfifo convert

hostile=$APP_TESTS_DIR/hostile
app_with_printer

# The printed page's width in dots (bytes per band row x 8) and its rows.
printed_size() {
  "$TILLPRINT_PREVIEW" --list "$1" |
    awk '/band/ {rows += $(NF - 1); width = $(NF - 4) * 8} END {print width "x" rows}'
}

convert -size 1200x300 xc:black "$WORK/wide.png"
convert -size 100x40 xc:black "$WORK/small.png"
# A landscape photo wider than the head.
convert -size 800x400 xc:black "$WORK/landscape.jpg"
convert -size 300x200 xc:black "$WORK/small.jpg"

# The sample receipt: 576 x 670 pixels are 576 dots by 670 rows, its white
# foot sent as the picture filter sends it.
ipp_print receipt "$TILLPRINT_SOURCE_DIR/samples/receipt.png" image/png
got=$(printed_size "$(printed_job)")
[ "$got" = 576x670 ] || fail "receipt.png printed $got"
app_log_has "\[Job $JOB_ID\] PNG document of 576x670 pixels, printed as 576x670 dots." ||
  fail "receipt.png did not print as 576 x 670 dots"
note "receipt.png printed as 576x670 dots"

# The size each picture printed at, from the job's log line; the printer's
# bands hold that many rows.
printed_as() {
  app_log | sed -n "s/^.*\[Job $1\] .* document of .* pixels, printed as \([0-9]*x[0-9]*\) dots\.$/\1/p" | tail -1
}

# Each row: picture, format, the printed width x rows.
while read -r picture format want; do
  ipp_print receipt "$picture" "$format"
  rows=$(printed_size "$(printed_job)")
  got=$(printed_as "$JOB_ID")
  [ "$got" = "$want" ] && [ "${rows#*x}" = "${want#*x}" ] ||
    fail "$(basename "$picture"): printed $got ($rows in bands), expected $want"
  note "$(basename "$picture") printed as $got"
done <<EOT
$WORK/wide.png image/png 576x144
$WORK/small.png image/png 100x40
$WORK/landscape.jpg image/jpeg 576x288
$WORK/small.jpg image/jpeg 300x200
EOT

# Documents of a few kilobytes that asked for gigabytes or minutes: a page
# header of 16384 x 131071 dots (133 KB, once 2.1 GB held), a page 16384
# dots wide (held only as wide as the head), and a progressive JPEG of 20000
# scans (once 86 s of decoding, a cancel waiting all along).
"$HOSTILE_FILES" pwg 16384 131071 203 131071 "$WORK/long.pwg"
"$HOSTILE_FILES" pwg 16384 40000 203 40000 "$WORK/wide.pwg"
"$HOSTILE_FILES" scans 2048 2048 20000 "$WORK/scans.jpg"

# PWG streams with no page: the sync word alone, or with half a header.
printf 'RaS2' >"$WORK/headerless.pwg"
{ printf 'RaS2PwgRaster'; head -c 800 /dev/zero; } >"$WORK/half-header.pwg"
# A page cut short after a few of its lines.
"$GREY_PAGE" om_receipt_72x210mm "$WORK/page" >/dev/null
head -c 5000 "$WORK/page.pwg" >"$WORK/cut-short.pwg"
# Each row: hostile file, format, what the job's end must say.
while read -r file format want; do
  ipp_print receipt "$file" "$format"
  end=$(job_end receipt "$JOB_ID")
  [[ $end == $want ]] || fail "$(basename "$file"): job $JOB_ID ended as '$end', expected '$want'"
  running "$APP_PID" || fail "$(basename "$file") stopped the server"
  note "$(basename "$file"): $end"
done <<EOT
$hostile/wrapped-width.pwg image/pwg-raster aborted*more than the printer can take*
$hostile/huge-30000.png image/png aborted*too large*
$WORK/long.pwg image/pwg-raster aborted*rows of the longest receipt*
$WORK/scans.jpg image/jpeg aborted*more than 100 scans*
$WORK/wide.pwg image/pwg-raster completed*
$WORK/headerless.pwg image/pwg-raster aborted The document has no page to print.
$WORK/half-header.pwg image/pwg-raster aborted The document has no page to print.
$WORK/cut-short.pwg image/pwg-raster aborted The raster document ends in the middle of a page.
EOT
# The server's peak memory over all of them, in kB: small beside the 655 MB
# the wide page alone once took.
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$APP_PID/status")
[ "$peak" -lt $((256 * 1024)) ] || fail "the server's peak memory reached $peak kB"
note "the server's peak memory: $peak kB"
# Resolutions are not used: these print at their pixel size. The hostile
# jobs above were waited for by their state; their connections are passed
# over, so that printed_job waits for these jobs' own.
wait_until 30 printer_done || fail "the printer did not finish the hostile jobs"
ls "$PRINTED" | grep -c '^job-[0-9]*\.txt$' >"$WORK/printer.seen" || true
ipp_print receipt "$hostile/phys-max.png" image/png
printed_job >/dev/null
[ "$(printed_as "$JOB_ID")" = 64x32 ] || fail "phys-max.png did not print 1:1"
ipp_print receipt "$hostile/dpi-65535.jpg" image/jpeg
printed_job >/dev/null
[ "$(printed_as "$JOB_ID")" = 48x24 ] || fail "dpi-65535.jpg did not print 1:1"
running "$APP_PID" || fail "the server stopped"
note "pictures at absurd resolutions printed 1:1"
