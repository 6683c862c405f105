#!/usr/bin/env bash
# Queues as a shop makes them, under a cupsd of the test's own: made from the
# shipped PPDs with no extra options, they print a short and a long receipt
# at full width with no blank paper before or after it; a default set with
# lpadmin -o NAME=VALUE (stored in the queue's PPD) reaches the printer, and a
# job's own option still wins; copies with CutEach come out as separate
# receipts; a standard ESC/POS queue sends its own commands.
source "$(dirname "$0")/lib.sh"

need_ppds
need_private_cupsd

make_work_dir
start_private_cupsd
models=$(basename "$TILLPRINT_PPD_DIR")

receipt=$TILLPRINT_SOURCE_DIR/samples/receipt.pdf
make_long_receipt

# print_to, then the job's end in cupsd.
print_completed() {
  print_to "$@"
  wait_job_completed "$job"
}

# The receipt's first printed row is the first row of the first band, and its
# last printed row the last row of the last band: no blank paper either side.
expect_no_blank_paper() {
  local what=$1 file=$2 first last left right
  read -r first last left right < <(band_edges "$file")
  note "$what: $first dots in the first row, $last in the last, columns $left to $right"
  [ "$first" -gt 0 ] || fail "$what: blank rows before the receipt"
  [ "$last" -gt 0 ] || fail "$what: blank rows after the receipt"
}

lpadmin -p shop72 -E -v "socket://127.0.0.1:9/?snmp=false" -m "$models/tillp72.ppd" ||
  { show_logs; fail "lpadmin could not make the queue"; }

# A default queue: the sample receipt, the right size, nothing blank around
# it, fed 15 mm past the cutter and cut part way.
print_completed shop72 plain "$receipt"
expect_outline "sample receipt" "$WORK/plain.bin" "$(cat <<EXPECTED
1B 40
1F 28 73 01 00 00
10 04 02
10 04 04
00
GS v 0 bands, 72 bytes a row
1D 0C
1B 4A 78
1B 6D
1B 40
EXPECTED
)"
expect_receipt_dots "sample receipt" "$WORK/plain.bin" 600 670
expect_no_blank_paper "sample receipt" "$WORK/plain.bin"

# A 400 mm receipt at full width: the border reaches both edges of the
# 576-dot row and runs 400 mm (3197 rows at 203 dpi).
print_completed shop72 long "$WORK/long.pdf"
expect_receipt_dots "400 mm receipt" "$WORK/long.bin" 3180 3210
expect_no_blank_paper "400 mm receipt" "$WORK/long.bin"
read -r _ _ left right < <(band_edges "$WORK/long.bin")
[ "$left" -le 2 ] && [ "$right" -ge 573 ] || fail "400 mm receipt printed in columns $left to $right, not at full width"

# A queue default in the PPD form reaches the printer; the job's option wins.
lpadmin -p shop72 -o Cutting=3 || fail "lpadmin refused Cutting=3"
grep -q '^\*DefaultCutting: 3' "$conf/ppd/shop72.ppd" || fail "lpadmin did not store Cutting=3 in the queue's PPD"
print_completed shop72 cut "$receipt"
ending=$(hex_of "$WORK/cut.bin")
[ "${ending: -26}" = "1D 0C 1B 4A 78 1B 69 1B 40" ] || fail "the queue's Cutting=3 did not reach the printer: ${ending: -30}"
note "queue default Cutting=3: cut at the end"
print_completed shop72 nocut -o Cutting=0 -o FeedDist=0 "$receipt"
ending=$(hex_of "$WORK/nocut.bin")
[ "${ending: -11}" = "1D 0C 1B 40" ] || fail "the job's Cutting=0 did not win: ${ending: -30}"
note "job option Cutting=0: no cut"

# Two copies with CutEach: two receipts, a cut after each, none doubled.
print_completed shop72 copies -n 2 -o CutEach=1 "$receipt"
expect_outline "two copies, cut after each" "$WORK/copies.bin" "$(cat <<EXPECTED
1B 40
1F 28 73 01 00 00
10 04 02
10 04 04
00
GS v 0 bands, 72 bytes a row
1B 4A 78
1B 69
GS v 0 bands, 72 bytes a row
1D 0C
1B 4A 78
1B 69
1B 40
EXPECTED
)"

# A standard ESC/POS 58 mm queue: 48-byte rows, GS V cuts, a real drawer pulse.
lpadmin -p std58 -E -v "socket://127.0.0.1:9/?snmp=false" -m "$models/tills58.ppd" -o Cutting=3 ||
  { show_logs; fail "lpadmin could not make the standard queue"; }
print_completed std58 std -o CashDrawer=1 "$receipt"
expect_outline "standard 58 mm" "$WORK/std.bin" "$(cat <<EXPECTED
1B 40
10 04 02
10 04 04
1B 70 00 32 32
00
GS v 0 bands, 48 bytes a row
1D 0C
1D 56 41 00
1B 40
EXPECTED
)"
expect_no_blank_paper "standard 58 mm" "$WORK/std.bin"
