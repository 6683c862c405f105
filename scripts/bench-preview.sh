#!/usr/bin/env bash
# Peak memory and time of tillprint-preview on hostile streams: 20 MB of NUL
# bytes (20 million one-byte commands) and 20 MB of one-row bands, listed and
# drawn. Usage: scripts/bench-preview.sh [PREVIEW]   (default build/tillprint-preview)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh time bc python3
preview=${1:-build/tillprint-preview}
[ -x "$preview" ] || { echo "no $preview: run scripts/build.sh first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 20000000 /dev/zero >"$work/nul.bin"
# 2.2 million bands of one byte by one row: the most bands a stream of this size holds.
python3 -c 'import sys; sys.stdout.buffer.write(b"\x1d\x76\x30\x00\x01\x00\x01\x00\x80" * 2222222)' >"$work/bands.bin"

printf '%-34s %12s %10s %8s\n' "run" "input MB" "peak MB" "seconds"
for input in nul bands; do
  size=$(stat -c %s "$work/$input.bin")
  for mode in --list --png; do
    args=("$mode")
    [ "$mode" = --png ] && args=(--png "$work/out.png")
    /usr/bin/time -f '%M %e' -o "$work/time" "$preview" "${args[@]}" "$work/$input.bin" >/dev/null 2>"$work/err" || true
    read -r kb seconds < <(tail -1 "$work/time")  # after a "Command exited with non-zero status" line
    printf '%-34s %12.1f %10.1f %8s\n' "$input.bin $mode" "$(echo "$size / 1000000" | bc -l)" "$(echo "$kb / 1024" | bc -l)" "$seconds"
  done
done
