#!/usr/bin/env bash
# Whole-filter speed and memory: the built filter runs as a process on long
# receipt jobs (576 x 26208, photo-like, at 8, 24, 32 and 1 bits per pixel),
# and in the same run its peers on the same page: Pillow reducing the grey
# page inside one Python process, a whole Python process doing what shop
# software does (start, load the page, convert('1'), pack the rows), and CUPS's
# own sample drivers rastertoepson and rastertolabel on the 1-bit page, which
# read raster with the same libcups.
# Usage: scripts/bench-filter.sh [RUNS]   (default 7 runs per job)
# BENCH_WIDTH and BENCH_HEIGHT change the page size, for a quick try.
# BENCH_BEFORE=REV also times the filter built from git revision REV, beside.
# BENCH_SIZES=0 leaves out the page sizes part (575 against 576 dots, short pages).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
width=${BENCH_WIDTH:-576}
height=${BENCH_HEIGHT:-26208}

# Debian's Pillow, run by Debian's own interpreter whatever python3 is first
# on PATH; CUPS's sample drivers (cups) and the driver file their PPDs are
# compiled from (cups-common, with ppdc from cups-ppdc).
scripts/deps.sh python3-pil cups cups-common cups-ppdc
python=/usr/bin/python3
cups_filters=/usr/lib/cups/filter

# A Release tree of its own, so that whatever build/ is configured with
# (sanitizers, debug) never reaches the figures.
build=build/bench-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILLPRINT_TESTS=OFF -DTILLPRINT_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tillprint make_long_job time_process >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/start" "$work/ppd"
"$build/make_long_job" --width "$width" --height "$height" "$work"
"$build/make_long_job" --width 8 --height 8 "$work/start"
ppdc -d "$work/ppd" /usr/share/cups/drv/sample.drv >/dev/null 2>&1

before=""
if [ -n "${BENCH_BEFORE:-}" ]; then
  mkdir "$work/before"
  git archive "$BENCH_BEFORE" | tar -x -C "$work/before"
  cmake -S "$work/before" -B "$work/before/build" -DCMAKE_BUILD_TYPE=Release -DTILLPRINT_TESTS=OFF >/dev/null
  cmake --build "$work/before/build" -j"$(nproc)" --target tillprint >/dev/null
  before="$work/before/build/tillprint"
fi

read -r pillow_fs pillow_threshold < <("$python" bench/pillow_peer.py "$work/page-8.pgm" "$runs")
pillow_version=$("$python" -c 'import PIL; print(PIL.__version__)')

timed() {  # program and arguments -> "median_seconds peak_kib"
  "$build/time_process" "$runs" "$work/out.prn" "$@"
}
run_filter() {  # filter, page file, options
  timed "$1" 1 bench bench 1 "$3" "$work/$2"
}
run_peer() {  # peer name, folder ("" or start/) -> "seconds peak_kib"
  case "$1" in
    python) timed "$python" bench/python_pipeline_peer.py "$work/$2page-8.pgm" ;;
    rastertoepson) PPD="$work/ppd/epson9.ppd" timed "$cups_filters/rastertoepson" 1 bench bench 1 "" "$work/$2page-1-epson.ras" ;;
    rastertolabel) PPD="$work/ppd/zebraep2.ppd" timed "$cups_filters/rastertolabel" 1 bench bench 1 "" "$work/$2page-1-label.ras" ;;
  esac
}

ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }'; }

# What the process costs before any page work: mostly libcups and the
# libraries it loads.
read -r start_seconds start_kib _ < <(run_filter "$build/tillprint" start/page-8.ras "")

# One job per row: label, page file, options, bits per pixel, memory target
# (peak above start-up / raw page, - for none), peer time (- for none), time target (x peer).
jobs=(
  "8-bit Burkes (default)|page-8.ras||8|1.1|$pillow_fs|0.65"
  "8-bit threshold (ImageAlgorithm=0)|page-8.ras|ImageAlgorithm=0|8|1.1|$pillow_threshold|-"
  "24-bit Burkes (default)|page-24.ras||24|1.4|-|-"
  "32-bit Burkes (default)|page-32.ras||32|1.4|-|-"
  "1-bit (default)|page-1.ras||1|-|-|-"
)

echo "tillprint on ${width} x ${height} pages, median of $runs runs each; peers on the same page in the same run"
echo "Start-up (8 x 8 page): $(ms "$start_seconds") ms, peak $(mb "$start_kib") MB"
echo
printf '%-36s %8s %7s %8s %8s %14s %16s\n' "job" "wall ms" "MB/s" "peak MB" "peak/raw" "page/raw" "vs Pillow FS"
declare -A wall
for job in "${jobs[@]}"; do
  IFS='|' read -r label file options bpp mem_target peer time_target <<<"$job"
  raw_bytes=$(( (width * bpp + 7) / 8 * height ))
  read -r seconds peak_kib _ < <(run_filter "$build/tillprint" "$file" "$options")
  wall[$file$options]=$seconds
  awk -v label="$label" -v s="$seconds" -v kib="$peak_kib" -v start="$start_kib" -v raw="$raw_bytes" \
      -v mt="$mem_target" -v peer="$peer" -v tt="$time_target" 'BEGIN {
    above = (kib - start) * 1024 / raw
    mem = sprintf("%.2f", above)
    if (mt != "-") mem = mem sprintf(" %s%s", above <= mt ? "<=" : ">", mt)
    vs = "-"
    if (peer != "-") vs = sprintf("%.2f", s / peer)
    if (peer != "-" && tt != "-") vs = vs sprintf(" %s%s", s / peer <= tt ? "<=" : ">", tt)
    printf "%-36s %8.1f %7.1f %8.1f %8.2f %14s %16s\n", label, s * 1000, raw / s / 1e6, kib * 1024 / 1e6,
           kib * 1024 / raw, mem, vs
  }'
  if [ -n "$before" ]; then
    read -r bs bk _ < <(run_filter "$before" "$file" "$options")
    awk -v s="$bs" -v kib="$bk" -v start="$start_kib" -v raw="$raw_bytes" -v now="$seconds" 'BEGIN {
      printf "  before (%s): %.1f ms, peak %.1f MB, %.2f per raw byte; now %.2f of its time\n", ENVIRON["BENCH_BEFORE"],
             s * 1000, kib * 1024 / 1e6, kib * 1024 / raw, now / s }'
  fi
done

if [ "${BENCH_SIZES:-1}" != 0 ]; then
  # gstoraster makes pages 575 dots wide from the 72 mm PPDs, whose rows are not
  # whole 4-byte words; and pages of 1 to 2 MiB are where the huge-page path
  # has its edge. Each size is the 8-bit default job; faults are minor faults.
  size_runs=$(( runs > 15 ? runs : 15 ))
  echo
  echo "Page sizes, 8-bit Burkes (default), $size_runs rounds, each running the 8 x 8 page and every size once:"
  sizes=(575x$height 576x$height 576x2400 576x3400)
  for size in "${sizes[@]}"; do
    mkdir -p "$work/$size"
    "$build/make_long_job" --width "${size%x*}" --height "${size#*x}" "$work/$size" >/dev/null
  done
  # Rounds rather than runs in a row: each size's time above start-up is taken
  # against the start-up of its own round, so the machine's load at the moment
  # weighs on both.
  for ((round = 0; round < size_runs; round++)); do
    for size in start "${sizes[@]}"; do
      page=$work/$size/page-8.ras
      [ "$size" != start ] || page=$work/start/page-8.ras
      "$build/time_process" 1 "$work/out.prn" "$build/tillprint" 1 bench bench 1 "" "$page" >>"$work/$size.runs"
    done
  done
  printf '%-16s %8s %8s %10s %10s %8s\n' "page" "wall ms" "peak MB" "page/raw" "us/row" "faults"
  declare -A per_row above_raw
  for size in "${sizes[@]}"; do
    w=${size%x*} h=${size#*x}
    read -r s k f pr < <(paste -d' ' "$work/start.runs" "$work/$size.runs" | awk -v h="$h" '
      function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      }
      { s[NR] = $4; f[NR] = $6; d[NR] = ($4 - $1) * 1e6 / h; if ($5 > k) k = $5 }
      END { printf "%.6f %d %d %.3f\n", median(s, NR), k, median(f, NR), median(d, NR) }')
    per_row[$size]=$pr
    above_raw[$size]=$(awk -v k="$k" -v st="$start_kib" -v raw=$(( w * h )) 'BEGIN { printf "%.3f", (k - st) * 1024 / raw }')
    awk -v label="$w x $h" -v s="$s" -v k="$k" -v f="$f" -v ar="${above_raw[$size]}" -v pr="$pr" 'BEGIN {
      printf "%-16s %8.1f %8.1f %10.2f %10.2f %8d\n", label, s * 1000, k * 1024 / 1e6, ar, pr, f }'
  done
  awk -v a="${above_raw[575x$height]}" -v b="${above_raw[576x$height]}" 'BEGIN {
    r = a / b; printf "575 against 576 dots, peak above start-up per raw byte: %.3f (%s 5%%)\n", r,
    (r <= 1.05 && r >= 0.95) ? "within" : "outside" }'
  awk -v a="${per_row[576x2400]}" -v b="${per_row[576x3400]}" 'BEGIN {
    printf "576 x 2400 against 576 x 3400, time per row above start-up: %.2f (%s)\n", a / b,
    a <= b * 1.05 ? "no slower" : "slower" }'
fi

echo
echo "Peers, median of $runs runs each (start-up: the same program on an 8 x 8 page):"
printf '%-44s %9s %11s %9s %10s %20s\n' "peer" "wall ms" "start-up ms" "peak MB" "page ms" "tillprint / peer"
printf '%-44s %9s %11s %9s %10s %20s\n' "Pillow $pillow_version convert('1'), in-process" "$(ms "$pillow_fs")" "-" "-" \
  "$(ms "$pillow_fs")" "$(awk -v a="${wall[page-8.ras]}" -v b="$pillow_fs" 'BEGIN { printf "%.2f (8-bit job)", a / b }')"
for peer in "python|Python: start, load, convert('1'), pack|page-8.ras|8-bit job" \
            "rastertoepson|rastertoepson (epson9.ppd), 1-bit page|page-1.ras|1-bit job" \
            "rastertolabel|rastertolabel (zebraep2.ppd), 1-bit page|page-1.ras|1-bit job"; do
  IFS='|' read -r name label ours ourlabel <<<"$peer"
  read -r ps pk _ < <(run_peer "$name" "")
  read -r ss _ < <(run_peer "$name" start/)
  awk -v label="$label" -v s="$ps" -v k="$pk" -v st="$ss" -v us="${wall[$ours]}" -v ul="$ourlabel" 'BEGIN {
    printf "%-44s %9.1f %11.1f %9.1f %10.1f %20s\n", label, s * 1000, st * 1000, k * 1024 / 1e6, (s - st) * 1000,
           sprintf("%.2f (%s)", us / s, ul) }'
done
echo
echo "MB = 10^6 bytes. MB/s: raw page bytes / wall time. peak: the process's peak resident memory (getrusage)."
echo "raw: the page's raster bytes. page/raw: the peak above the start-up's, per raw byte, with its target."
echo "vs Pillow FS: whole-process time / Pillow's conversion time inside Python, with its target."
echo "page ms: the peer's wall time less its start-up. us/row: wall time less the start-up's, per page row."
