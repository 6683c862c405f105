#!/usr/bin/env bash
# Builds the libFuzzer harness with clang into build-fuzz/ (AddressSanitizer and
# UBSan, the filter instrumented for coverage) and fuzzes the whole filter for
# a bounded time. The seeds are the jobs the test suite hands the filter; when
# build-fuzz/seeds is empty they are gathered by running the suite once.
# A crash stops the run and leaves its input in build-fuzz/artifacts/; once
# fixed, that input belongs in fuzz/regressions/, which every test run replays.
# Usage: scripts/fuzz.sh [build|run] [seconds]
#   (default: build, then run for 60 seconds)
set -euo pipefail
cd "$(dirname "$0")/.."
phases=(build run)
case "${1:-}" in build | run) phases=("$1"); shift ;; esac
seconds="${1:-60}"
out=build-fuzz

buildHarness() {
  scripts/deps.sh clang libclang-rt-dev
  mkdir -p "$out/seeds"
  if [ -z "$(ls -A "$out/seeds")" ]; then
    scripts/build.sh >/dev/null
    # Only the jobs matter here; the suite's verdict is the test run's business.
    (cd build && TILLPRINT_SEED_DIR="$PWD/../$out/seeds" ctest -LE cups -j"$(nproc)" >/dev/null) || true
  fi
  cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILLPRINT_TESTS=OFF \
    -DTILLPRINT_FUZZER=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
  cmake --build "$out" -j"$(nproc)" --target filter_fuzzer >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }
}

runFuzzer() {
  mkdir -p "$out/corpus" "$out/artifacts"
  # Inputs stay under 64 KiB: a header is 1.8 KB, so that still holds dozens
  # of pages, and the suite's longest jobs are cut short, a case in itself.
  # Reading a compressed header, libcups callocs a line buffer of the header's
  # cupsBytesPerLine, up to 4 GiB, before it checks the header. Untouched, it
  # costs nothing outside AddressSanitizer, which maps shadow for all of it:
  # seconds and hundreds of MB per input. The harness holds pages to 64 KiB,
  # so here an allocation over 64 MiB fails instead, as on a machine without
  # overcommit, and libcups refuses the header.
  # -close_fd_mask=3 silences the filter's messages; the sanitizers still report.
  local status=0
  ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=64" \
    "$out/filter_fuzzer" "$out/corpus" "$out/seeds" fuzz/regressions \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/" >"$out/fuzz.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$out/fuzz.log"
    echo "fuzz: FAILED (status $status); the input is in $out/artifacts/"
    exit 1
  fi
  echo "fuzz: $(finalStat number_of_executed_units) inputs in ${seconds} s" \
    "($(finalStat average_exec_per_sec)/s), $(finalStat new_units_added) new corpus inputs," \
    "peak RSS $(finalStat peak_rss_mb) MB, no crash, leak or sanitizer report"
}

finalStat() { sed -n "s/^stat::$1: *//p" "$out/fuzz.log"; }

for phase in "${phases[@]}"; do
  case "$phase" in
    build) buildHarness ;;
    run) runFuzzer ;;
  esac
done
