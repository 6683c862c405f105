#!/usr/bin/env bash
# Halftoning speed: each method and the threshold on a 576 x 26208 photo-like
# grey page, in nanoseconds per pixel, under every set of halftoning loops
# the processor runs (the row-at-a-time loop first: the figures before the
# wavefront loops), with the targets of the error-diffusion methods.
# Extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DTILLPRINT_BENCHMARKS=ON >/dev/null

# Burkes is the default method; the other error-diffusion methods share one target.
burkes_target=1.2
diffusion_target=2.0

for loops in row sse4.1 avx2; do
  out=$(TILLPRINT_HALFTONE_LOOPS=$loops build/halftone_bench --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv "$@" 2>/dev/null)
  echo "== $loops loops"
  # The median repetition of each method; a set the processor lacks runs as the widest it has.
  echo "$out" | awk -F, -v burkes="$burkes_target" -v other="$diffusion_target" '
    $1 ~ /_median"$/ {
      label = $8; gsub(/"/, "", label)
      ns = $NF * 1e9
      target = label == "Burkes" ? burkes : (label ~ /Bayer|Threshold/ ? "" : other)
      mark = target == "" ? "" : sprintf("%s%s", ns <= target ? "<=" : ">", target)
      printf "  %-22s %6.2f ns/pixel %s\n", label, ns, mark
    }'
done
