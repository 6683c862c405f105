#!/usr/bin/env bash
# The 180 dpi standard models as a shop meets them: the sample receipt, a rule
# as wide as the paper's printed width, pictures and text through cupsfilter
# with their PPDs; a raster wider than a head; the feed in 180 dpi dots; the
# PPD lpinfo -m offers first for a printer's IEEE 1284 device ID; and a job
# through a queue of a cupsd of the test's own.
source "$(dirname "$0")/lib.sh"

start_document_chain

filter_to() {
  local out=$1 ppd=$2
  shift 2
  cupsfilter -c "$WORK/cups-files.conf" -p "$TILLPRINT_PPD_BUILD_DIR/$ppd" -m printer/tillprint -e "$@" \
    >"$out" 2>"$out.log" || { tail "$out.log"; fail "$ppd: $* did not print"; }
}

# Rows and the dot columns of the first and last dot: "ROWS LEFT RIGHT".
size_of() {
  local rows left right
  read -r rows _ _ < <(band_stats "$1")
  read -r _ _ left right < <(band_edges "$1")
  echo "$rows $left $right"
}

# A page as wide as the model's printed width holding a 2 mm rule across it:
# it has to print from the head's first dot to the raster's last.
rule_pdf() {
  local width=$1
  cat >"$WORK/rule-$width.ps" <<PS
<< /PageSize [$width 300] >> setpagedevice
0 144 moveto $width 0 rlineto 0 6 rlineto -$width 0 rlineto closepath fill showpage
PS
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o "$WORK/rule-$width.pdf" "$WORK/rule-$width.ps"
}

convert -size 900x300 xc:black -fill white -draw "rectangle 8,8 891,291" "$WORK/logo.png"
convert -size 300x200 xc:white -fill none -stroke black -draw "rectangle 0,0 299,199" "$WORK/small.png"
for i in $(seq 1 12); do printf '%-34s%8s\n' "Item $i Coffee with milk" "$i.50"; done >"$WORK/receipt.txt"

# One row per PPD: the band's bytes a row; the printed width in points (72 mm,
# 2 inches) and the raster dots it gives; the logo shrunk to the head; the
# 300-dot picture centred on it; text lines for 12 lines of 42 characters.
for row in "t180s80.ppd 64 204.09 510 171 106 405 12" \
  "t180s58.ppd 45 144 360 120 30 329 24"; do
  read -r ppd row_bytes points raster logo_rows small_left small_right lines <<<"$row"
  head=$((row_bytes * 8))

  filter_to "$WORK/$ppd.pdf.bin" "$ppd" -o position=top "$TILLPRINT_SOURCE_DIR/samples/receipt.pdf"
  expect_outline "$ppd receipt" "$WORK/$ppd.pdf.bin" "$(cat <<EXPECTED
1B 40
00
GS v 0 bands, $row_bytes bytes a row
1D 0C
1D 56 42 00
1B 40
EXPECTED
)"
  grep -q 'PDF pages printed on [0-9]* dots at 180 dpi' "$WORK/$ppd.pdf.bin.log" || fail "$ppd: the page was not rendered at 180 dpi"

  rule_pdf "$points"
  filter_to "$WORK/$ppd.rule.bin" "$ppd" "$WORK/rule-$points.pdf"
  read -r rows left right < <(size_of "$WORK/$ppd.rule.bin")
  [ "$left $right" = "0 $((raster - 1))" ] || fail "$ppd: the rule printed from dot $left to $right, not 0 to $((raster - 1))"
  [ "$rows" -ge 13 ] && [ "$rows" -le 16 ] || fail "$ppd: the 2 mm rule printed $rows rows, not 14 at 180 dpi"
  note "$ppd: the $points pt rule printed dots 0 to $right of $head, $rows rows"

  filter_to "$WORK/$ppd.logo.bin" "$ppd" "$WORK/logo.png"
  [ "$(size_of "$WORK/$ppd.logo.bin")" = "$logo_rows 0 $((head - 1))" ] ||
    fail "$ppd: the 900 x 300 logo printed as $(size_of "$WORK/$ppd.logo.bin"), not $head x $logo_rows"
  filter_to "$WORK/$ppd.small.bin" "$ppd" "$WORK/small.png"
  [ "$(size_of "$WORK/$ppd.small.bin")" = "200 $small_left $small_right" ] ||
    fail "$ppd: the 300 x 200 picture printed as $(size_of "$WORK/$ppd.small.bin")"
  escpos_outline "$WORK/$ppd.small.bin" | grep -qx "GS v 0 bands, $row_bytes bytes a row" ||
    fail "$ppd: the picture's bands are not $row_bytes bytes a row"
  note "$ppd: the logo printed $head x $logo_rows, the 300 x 200 picture in columns $small_left to $small_right"

  filter_to "$WORK/$ppd.txt.bin" "$ppd" "$WORK/receipt.txt"
  [ "$(text_lines "$WORK/$ppd.txt.bin")" = "$lines" ] ||
    fail "$ppd: the 12 text lines printed as $(text_lines "$WORK/$ppd.txt.bin") lines, not $lines"
  escpos_outline "$WORK/$ppd.txt.bin" | grep -qx "GS v 0 bands, $row_bytes bytes a row" ||
    fail "$ppd: the text's bands are not $row_bytes bytes a row"
  note "$ppd: 12 lines of 42 characters printed as $lines lines"

  # The feed in the head's dots: 3 mm is 21 dots at 180 dpi, 15 mm 105.
  for feed in "1 15" "5 69"; do
    read -r steps dots <<<"$feed"
    filter_to "$WORK/$ppd.feed.bin" "$ppd" -o position=top -o FeedDist="$steps" "$TILLPRINT_SOURCE_DIR/samples/receipt.pdf"
    got=$(hex_of "$WORK/$ppd.feed.bin")
    [ "${got: -32}" = "1D 0C 1B 4A $dots 1D 56 42 00 1B 40" ] || fail "$ppd: FeedDist=$steps ends ${got: -32}"
  done
  note "$ppd: FeedDist 1 and 5 feed 21 and 105 dots"
done

# A raster wider than the head: each row is cut to the head and the log says
# once how many dots were lost. The sample receipt is 576 dots wide.
"$PNG2RASTER" "$TILLPRINT_SOURCE_DIR/samples/receipt.png" "$WORK/wide.ras"
for row in "t180s80.ppd 64 64" "t180s58.ppd 45 216" "tills58.ppd 48 192" "tills80.ppd 72 0"; do
  read -r ppd row_bytes cut <<<"$row"
  PPD=$TILLPRINT_PPD_BUILD_DIR/$ppd "$TILLPRINT_BIN" 1 shop receipt 2 "" "$WORK/wide.ras" >"$WORK/wide-$ppd.bin" 2>"$WORK/wide-$ppd.log" ||
    { cat "$WORK/wide-$ppd.log"; fail "$ppd: the wide raster did not print"; }
  escpos_outline "$WORK/wide-$ppd.bin" | grep -qx "GS v 0 bands, $row_bytes bytes a row" ||
    fail "$ppd: the 576-dot rows went out as $(escpos_outline "$WORK/wide-$ppd.bin" | grep 'GS v 0')"
  said=$(grep -c '^INFO: The page is 576 dots wide' "$WORK/wide-$ppd.log" || true)
  if [ "$cut" = 0 ]; then
    [ "$said" = 0 ] || fail "$ppd: a page as wide as the head was said to be cut"
  else
    [ "$said" = 1 ] || fail "$ppd: two copies of a wide page said $said times that dots were cut"
    grep -qx "INFO: The page is 576 dots wide and the print head $((576 - cut)): $cut dots of each row are cut off" \
      "$WORK/wide-$ppd.log" || fail "$ppd: $(grep '^INFO' "$WORK/wide-$ppd.log")"
  fi
  note "$ppd: 576-dot rows sent as $row_bytes bytes, $cut dots cut"
done
# Without the model's head width, rows go out whole as before.
PPD= "$TILLPRINT_BIN" 1 shop receipt 1 "" "$WORK/wide.ras" >"$WORK/wide-none.bin" 2>"$WORK/wide-none.log"
escpos_outline "$WORK/wide-none.bin" | grep -qx "GS v 0 bands, 72 bytes a row" || fail "a job without a PPD cut its rows"

# The PPD lpinfo -m lists first for a printer's device ID, as printer setup
# tools offer it (lpinfo reads --device-id only ahead of -m). cups-driverd
# needs the maker and the model to match; a printer no PPD names gets none.
need_private_cupsd imagemagick fonts-dejavu-core
start_private_cupsd
dir=$(basename "$TILLPRINT_PPD_DIR")
for row in "MFG:EPSON;CMD:ESC/POS;MDL:TM-T88V;CLS:PRINTER;DES:EPSON TM-T88V;|t180s80.ppd" \
  "MFG:EPSON;CMD:ESC/POS;MDL:TM-T88IV;|t180s80.ppd" \
  "MFG:EPSON;CMD:ESC/POS;MDL:TM-T88VI;|t180s80.ppd" \
  "MFG:EPSON;CMD:ESC/POS;MDL:TM-T88III;|t180s80.ppd" \
  "MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;|tills80.ppd" \
  "MFG:EPSON;CMD:ESC/POS;MDL:TM-m30;|tills80.ppd" \
  "MFG:Acme;CMD:ESC/POS;MDL:Till 80;|" \
  "MFG:HP;CMD:PCL;MDL:LaserJet 4000;|"; do
  IFS='|' read -r id want <<<"$row"
  first=$(lpinfo --device-id "$id" -m 2>/dev/null | head -1 || true)
  if [ -z "$want" ]; then
    ! grep -q "^$dir/" <<<"$first" || fail "lpinfo -m --device-id '$id' offers $first"
    note "lpinfo -m --device-id '$id': no tillprint PPD"
    continue
  fi
  [ "${first%% *}" = "$dir/$want" ] ||
    { lpinfo --device-id "$id" -m | head -5; fail "lpinfo -m --device-id '$id' lists '$first' first, not $want"; }
  note "lpinfo -m --device-id '$id': $first"
done

# A queue on the 80 mm 180 dpi PPD to the virtual printer, as the README's
# install step makes it.
start_operated_virtual printed
lpadmin -p tm88 -E -v "socket://127.0.0.1:$virtual_port/?snmp=false" -m "$dir/t180s80.ppd" ||
  { show_logs; fail "lpadmin could not make the queue"; }
request=$(lp -d tm88 "$TILLPRINT_SOURCE_DIR/samples/receipt.pdf") || { show_logs; fail "lp refused the receipt"; }
job=$(job_id_of "$request")
wait_job_completed "$job"
for ((i = 0; i < 100; i++)); do [ -s "$WORK/printed/job-1.txt" ] && break; sleep 0.1; done
[ -s "$WORK/printed/job-1.bin" ] || fail "the printer got no job"
escpos_outline "$WORK/printed/job-1.bin" | grep -qx "GS v 0 bands, 64 bytes a row" || fail "the queue's bands are not 64 bytes"
grep -q 'GS V partial cut' "$WORK/printed/job-1.txt" || fail "the receipt was not cut"
expect_receipt_dots "tm88 queue" "$WORK/printed/job-1.bin" 500 700
note "through cupsd: the sample receipt in 64-byte bands, cut"
