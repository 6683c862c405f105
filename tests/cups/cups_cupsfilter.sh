#!/usr/bin/env bash
# The raster chain on the bundled receipt PDF, run by cupsfilter with each
# generated PPD (pdftopdf, gstoraster, then tillprint): the printer stream's framing,
# bands as wide as the paper, and the exact bytes a few job options add.
# cupsfilter finds the built filter through a private ServerBin named by its
# own cups-files.conf, so nothing is installed.
source "$(dirname "$0")/lib.sh"

need_ppds
need_packages cups cups-filters ghostscript
need_programs cupsfilter gs

make_work_dir
make_serverbin "$WORK/serverbin" "$TILLPRINT_BIN"
for filter in pdftopdf gstoraster; do
  [ -e "$WORK/serverbin/filter/$filter" ] || skip "CUPS filter $filter is not on this machine"
done
echo "ServerBin $WORK/serverbin" >"$WORK/cups-files.conf"

receipt=$TILLPRINT_SOURCE_DIR/samples/receipt.pdf

# Prints the receipt through the chain to $1 with the PPD $2 and job options
# after that. position=top puts the short receipt at the top of the page, as
# on a roll, rather than in the middle. The PPDs' feed and cut at the end are
# off here, so that each option's bytes show alone (cups_documents checks them).
print_receipt() {
  local out=$1 ppd=$2 option args=()
  shift 2
  for option in position=top Cutting=0 FeedDist=0 "$@"; do args+=(-o "$option"); done
  # The queue's PDF filter is tillprint-pdf; the raster of the general chain
  # is made first and handed to tillprint as a raster job.
  cupsfilter -c "$WORK/cups-files.conf" -p "$TILLPRINT_PPD_BUILD_DIR/$ppd" -m application/vnd.cups-raster -e \
    "${args[@]}" "$receipt" >"$out.ras" 2>"$out.log" || { tail -20 "$out.log"; fail "cupsfilter failed with $ppd $*"; }
  cupsfilter -c "$WORK/cups-files.conf" -p "$TILLPRINT_PPD_BUILD_DIR/$ppd" -i application/vnd.cups-raster \
    -m printer/tillprint -e "${args[@]}" "$out.ras" >"$out" 2>>"$out.log" ||
    { tail -20 "$out.log"; fail "cupsfilter failed with $ppd $*"; }
  local filter
  for filter in pdftopdf gstoraster tillprint; do
    grep -q "^INFO: $filter (PID [0-9]*) exited with no errors" "$out.log" ||
      { tail -20 "$out.log"; fail "$filter did not run cleanly in the chain"; }
  done
  grep -q '^PAGE: 1 1$' "$out.log" || { tail -20 "$out.log"; fail "tillprint did not report the page"; }
}

# One row per PPD: the printable row width in bytes (72 mm at 203 dpi is 576
# dots, 72 bytes; 80 mm is 640 dots, 80 bytes; the 48 mm a 58 mm roll prints
# is 384 dots, 48 bytes), the vendor density command, which standard printers
# are not sent, and the rows the receipt takes: 670 at 203 dpi, its white
# foot not sent; on 48 mm the 72 mm receipt is scaled to two thirds.
for row in "tillp72.ppd 72 vendor 600 670" "tillp80.ppd 80 vendor 600 670" \
  "tills58.ppd 48 standard 400 447" "tills80.ppd 72 standard 600 670"; do
  read -r ppd row_bytes command_set min_rows max_rows <<<"$row"
  print_receipt "$WORK/$ppd.bin" "$ppd"
  density=$'1F 28 73 01 00 00\n'
  [ "$command_set" = vendor ] || density=
  expect_outline "$ppd" "$WORK/$ppd.bin" "$(cat <<EXPECTED
1B 40
${density}00
GS v 0 bands, $row_bytes bytes a row
1D 0C
1B 40
EXPECTED
)"
  expect_receipt_dots "$ppd" "$WORK/$ppd.bin" "$min_rows" "$max_rows"
done

# Each option against the plain job with the same PPD: the same bands, and
# only the bytes of its command added where the framing puts it. Arguments:
# the PPD, the plain job's file, its prologue, then rows of
# "option | bytes after the prologue | bytes before the final 1B 40".
expect_option_bytes() {
  local ppd=$1 plain prologue body row option start end
  plain=$(hex_of "$2")
  prologue=$3
  shift 3
  body=${plain:${#prologue}+1:${#plain}-${#prologue}-7}
  [ "${plain:0:${#prologue}}" = "$prologue" ] && [ "${plain: -5}" = "1B 40" ] || fail "unexpected plain framing with $ppd"
  for row in "$@"; do
    IFS='|' read -r option start end <<<"$row"
    option=$(echo $option) start=$(echo $start) end=$(echo $end)
    print_receipt "$WORK/$ppd-$option.bin" "$ppd" "$option"
    expect_bytes "$ppd $option" "$WORK/$ppd-$option.bin" "$prologue ${start:+$start }$body ${end:+$end }1B 40"
  done
}

expect_option_bytes tillp72.ppd "$WORK/tillp72.ppd.bin" "1B 40 1F 28 73 01 00 00" \
  "Cutting=3    |                               |1B 69" \
  "CashDrawer=1 |1B 70 00 00 00                 |" \
  "FeedDist=2   |                               |1B 4A 30" \
  "Cutting=1    |1B 69                          |"

# The standard set's own commands: GS V cuts, the 100 ms drawer pulse and the
# real-time guard.
expect_option_bytes tills80.ppd "$WORK/tills80.ppd.bin" "1B 40" \
  "Cutting=3       |                                         |1D 56 41 00" \
  "Cutting=2       |1D 56 42 00                              |" \
  "CashDrawer=2    |                                         |1B 70 00 32 32" \
  "RealTimeGuard=1 |1D 28 44 05 00 14 01 00 02 00            |"
