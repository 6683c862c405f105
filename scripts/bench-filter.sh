#!/usr/bin/env bash
# Whole-filter speed and memory: the built filter runs as a process on long
# receipt jobs (576 x 26208, photo-like, at 8, 24, 32 and 1 bits per pixel),
# side by side with Pillow reducing the same grey page in one Python process.
# Usage: scripts/bench-filter.sh [RUNS]   (default 7 runs per job)
# BENCH_WIDTH and BENCH_HEIGHT change the page size, for a quick try.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
width=${BENCH_WIDTH:-576}
height=${BENCH_HEIGHT:-26208}

# Debian's Pillow, run by Debian's own interpreter whatever python3 is first on PATH.
scripts/deps.sh python3-pil
python=/usr/bin/python3

# A Release tree of its own, so that whatever build/ is configured with
# (sanitizers, debug) never reaches the figures.
build=build/bench-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILLPRINT_TESTS=OFF -DTILLPRINT_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tillprint make_long_job time_process >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/start"
"$build/make_long_job" --width "$width" --height "$height" "$work"
"$build/make_long_job" --width 8 --height 8 "$work/start"

read -r pillow_fs pillow_threshold < <("$python" bench/pillow_peer.py "$work/page-8.pgm" "$runs")
pillow_version=$("$python" -c 'import PIL; print(PIL.__version__)')

run_filter() {  # page file, options -> "seconds peak_kib"
  "$build/time_process" "$runs" "$work/out.prn" "$build/tillprint" 1 bench bench 1 "$2" "$work/$1"
}

# What the process costs before any page work: mostly libcups and the
# libraries it loads.
read -r start_seconds start_kib < <(run_filter start/page-8.ras "")

# One job per row: label, page file, options, bits per pixel, memory target
# (peak RSS / raw page, - for none), peer time (- for none), time target (x peer).
jobs=(
  "8-bit Burkes (default)|page-8.ras||8|2.3|$pillow_fs|0.7"
  "8-bit threshold (ImageAlgorithm=0)|page-8.ras|ImageAlgorithm=0|8|2.3|$pillow_threshold|1.0"
  "24-bit Burkes (default)|page-24.ras||24|2.4|-|-"
  "32-bit Burkes (default)|page-32.ras||32|2.6|-|-"
  "1-bit (default)|page-1.ras||1|-|-|-"
)

ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
echo "tillprint on ${width} x ${height} pages, median of $runs runs each; Pillow $pillow_version on the same 8-bit page"
echo "Pillow: Floyd-Steinberg convert('1') $(ms "$pillow_fs") ms, threshold convert('1', dither=NONE) $(ms "$pillow_threshold") ms"
echo "Start-up (8 x 8 page): $(ms "$start_seconds") ms, peak $(awk -v k="$start_kib" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }') MB"
echo
printf '%-36s %8s %7s %8s %12s %10s %14s\n' "job" "wall ms" "MB/s" "peak MB" "peak/raw" "page/raw" "vs Pillow"
for job in "${jobs[@]}"; do
  IFS='|' read -r label file options bpp mem_target peer time_target <<<"$job"
  raw_bytes=$(( (width * bpp + 7) / 8 * height ))
  read -r seconds peak_kib < <(run_filter "$file" "$options")
  awk -v label="$label" -v s="$seconds" -v kib="$peak_kib" -v start="$start_kib" -v raw="$raw_bytes" \
      -v mt="$mem_target" -v peer="$peer" -v tt="$time_target" 'BEGIN {
    ratio = kib * 1024 / raw
    mem = sprintf("%.2f", ratio)
    if (mt != "-") mem = mem sprintf(" %s%s", ratio <= mt ? "<=" : ">", mt)
    vs = "-"
    if (peer != "-") vs = sprintf("%.2f %s%s", s / peer, s / peer <= tt ? "<=" : ">", tt)
    printf "%-36s %8.1f %7.1f %8.1f %12s %10.2f %14s\n", label, s * 1000, raw / s / 1e6, kib * 1024 / 1e6, mem,
           (kib - start) * 1024 / raw, vs
  }'
done
echo
echo "MB = 10^6 bytes. MB/s: raw page bytes / wall time. peak: the process's peak resident memory (getrusage)."
echo "raw: the page's raster bytes. page/raw: the peak above the start-up's, per raw byte."
echo "vs Pillow: tillprint's whole-process time / Pillow's conversion time, with its target."
