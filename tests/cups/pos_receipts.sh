#!/usr/bin/env bash
# Receipts that three point-of-sale libraries from the npm registry encode (text in
# its styles and sizes, alignment, accents and the euro through CP858, a logo,
# CODE128, EAN-13, a QR code, a cut) printed to tillprint-virtual: each job
# reads without an unreadable byte, lists its text, barcodes and cut, and
# zbarimg reads every barcode and QR code of its picture back to the data sent
# (receiptline sends its QR code as a stored raster image, GS 8 L).
source "$(dirname "$0")/lib.sh"

need_packages zbar-tools nodejs
need_programs zbarimg node npm
make_work_dir

# The encoders are cached in the build tree, never in the repository.
modules=$TILLPRINT_NPM_DIR/node_modules
if [ ! -d "$modules/@point-of-sale/receipt-printer-encoder" ] || [ ! -d "$modules/receiptline" ] ||
  [ ! -d "$modules/node-thermal-printer" ]; then
  npm install --prefix "$TILLPRINT_NPM_DIR" --no-audit --no-fund --no-save \
    @point-of-sale/receipt-printer-encoder@4 receiptline@1 node-thermal-printer@4 >"$WORK/npm.log" 2>&1 ||
    { cat "$WORK/npm.log"; skip "npm cannot install the receipt encoders from its registry"; }
fi

start_operated_virtual printed
node "$TESTS_DIR/pos_receipts.mjs" "$modules" "$virtual_port" || fail "the receipts could not be sent"
wait_until 10 grep -q '^job 3: ' "$WORK/virtual.out" || fail "the printer did not finish the three jobs"

# One row per job: what its listing must hold, and the barcodes zbarimg must read.
check_job() {
  local n=$1 listing=$WORK/printed/job-$1.txt expected=$2 wanted
  shift 2
  ! grep -q 'unreadable\|tillprint-preview:' "$listing" || { cat "$listing"; fail "job $n holds bytes the printer cannot read"; }
  while IFS= read -r wanted; do
    [ -z "$wanted" ] || grep -qF -- "$wanted" "$listing" || { cat "$listing"; fail "job $n does not list: $wanted"; }
  done <<<"$expected"
  zbarimg -q --raw "$WORK/printed/job-$n.png" 2>/dev/null | sort >"$WORK/read-$n.txt" || true
  printf '%s\n' "$@" | sort >"$WORK/want-$n.txt"
  diff "$WORK/want-$n.txt" "$WORK/read-$n.txt" || fail "job $n: zbarimg read other codes than were sent"
}

check_job 1 'ESC t code page 19
text "Caf\x82 Z\x81rich"
ESC E emphasised 1
ESC - underline 1
GS B reverse 1
GS ! character size 17
Total \xD5 12,50
GS k barcode CODE128
GS k barcode EAN-13 "4006381333931"
GS ( k 2D code
GS v 0 band 8 bytes x 64 rows
GS V' 'CODE-128-4711' '4006381333931' 'https://example.invalid/receipt/42'

check_job 2 'Cr\x8Ame br\x96l\x82e
\xD5 4,20
GS k barcode CODE128
GS 8 L graphics
GS ( L graphics 2 bytes (function 50)' 'RL-0042' '4006381333931' 'receiptline 42'
check_job 3 'ESC t code page 19
text "Caf\x82 Z\x81rich"
ESC - underline 2
GS B reverse 1
ESC M font 1
GS ! character size 17
Total \xD5 9,90
GS k barcode CODE128 "{BNTP-4711"
GS k barcode EAN-13 "400638133393"
GS ( k 2D code
GS v 0 band 8 bytes x 64 rows
GS V cut' 'NTP-4711' '4006381333931' 'https://example.invalid/ntp/7'
note "the three receipts read whole and every code read back"
