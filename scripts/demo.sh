#!/usr/bin/env bash
# Builds tillprint (installing what is missing) and prints the bundled sample
# receipt without a printer: the filter's messages, the printer commands it
# wrote, and a picture of the paper.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null

out=build/demo
mkdir -p "$out"
build/png2raster samples/receipt.png "$out/receipt.ras"

options="Cutting=3 CashDrawer=1 FeedDist=2 Beeper=1"
echo "== tillprint 1 demo receipt 1 \"$options\" $out/receipt.ras > $out/receipt.prn"
build/tillprint 1 demo receipt 1 "$options" "$out/receipt.ras" > "$out/receipt.prn"
echo "== $(wc -c < "$out/receipt.prn") bytes for the printer:"
build/tillprint-preview --list "$out/receipt.prn"
build/tillprint-preview --png "$out/receipt-preview.png" "$out/receipt.prn"
echo "== picture of the paper: $out/receipt-preview.png"
