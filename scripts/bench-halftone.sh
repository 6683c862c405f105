#!/usr/bin/env bash
# Halftoning speed: each method and the threshold on a 576 x 26208 photo-like
# grey page; prints nanoseconds per pixel. Extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DTILLPRINT_BENCHMARKS=ON >/dev/null
build/halftone_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
