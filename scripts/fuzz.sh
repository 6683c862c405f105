#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ (AddressSanitizer
# and UBSan, the code instrumented for coverage) and fuzzes each in turn for
# its share of a bounded time: the whole filter, the printer application's
# page checks and picture readers, the picture filter's reader, the text
# layout and the preview's stream parser. The filter's seeds are the jobs the
# test suite hands it; when build-fuzz/seeds is empty they are gathered by
# running the suite once. The others start from the small inputs in fuzz/seeds/.
# A crash stops the run and leaves its input in build-fuzz/artifacts/; once
# fixed, that input belongs in fuzz/regressions/NAME, which every fuzz run
# replays (and the test suite too, for the filter's), or in a test's table.
# Usage: scripts/fuzz.sh [build|run] [seconds]
#   (default: build, then run for 60 seconds in all)
set -euo pipefail
cd "$(dirname "$0")/.."
phases=(build run)
case "${1:-}" in build | run) phases=("$1"); shift ;; esac
seconds="${1:-60}"
out=build-fuzz

# Each harness, its shares of the time (the filter, the widest and the
# slowest, has two; the others one each) and its seeds.
harnesses=(filter_fuzzer page_checks_fuzzer picture_fuzzer text_layout_fuzzer preview_fuzzer)
declare -A shares=([filter_fuzzer]=2 [page_checks_fuzzer]=1 [picture_fuzzer]=1
  [text_layout_fuzzer]=1 [preview_fuzzer]=1)
declare -A seeds=([filter_fuzzer]=$out/seeds [page_checks_fuzzer]=fuzz/seeds/page_checks_fuzzer
  [picture_fuzzer]=fuzz/seeds/pictures
  [text_layout_fuzzer]=fuzz/seeds/text_layout_fuzzer [preview_fuzzer]=fuzz/seeds/preview_fuzzer)

buildHarnesses() {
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
  cmake --build "$out" -j"$(nproc)" --target "${harnesses[@]}" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }
}

# Fuzzes one harness for a number of seconds; its log is $out/NAME.log.
fuzzHarness() {
  local name=$1 time=$2 log=$out/$1.log status=0
  local inputs=("$out/corpus/$name" "${seeds[$name]}")
  mkdir -p "$out/corpus/$name" "$out/artifacts"
  [ -d "fuzz/regressions/$name" ] && inputs+=("fuzz/regressions/$name")
  # Inputs stay under 64 KiB: a raster header is 1.8 KB, so that still holds
  # dozens of pages, and the suite's longest jobs are cut short, a case in itself.
  # Reading a compressed header, libcups callocs a line buffer of the header's
  # cupsBytesPerLine, up to 4 GiB, before it checks the header. Untouched, it
  # costs nothing outside AddressSanitizer, which maps shadow for all of it:
  # seconds and hundreds of MB per input. The filter's harness holds pages to
  # 64 KiB, so here an allocation over 64 MiB fails instead, as on a machine
  # without overcommit, and libcups refuses the header.
  # -close_fd_mask=3 silences the programs' messages; the sanitizers still report.
  ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=64" \
    "$out/$name" "${inputs[@]}" \
    -max_total_time="$time" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $name FAILED (status $status); the input is in $out/artifacts/"
    return 1
  fi
  echo "fuzz: $name: $(finalStat "$log" number_of_executed_units) inputs in $time s" \
    "($(finalStat "$log" average_exec_per_sec)/s), $(finalStat "$log" new_units_added) new corpus inputs," \
    "peak RSS $(finalStat "$log" peak_rss_mb) MB, no crash, leak or sanitizer report"
}

# The harnesses one after the other, the time split by their shares (at
# least a second each); one that fails does not stop the others.
runHarnesses() {
  local total=0 name time failed=0
  for name in "${harnesses[@]}"; do total=$((total + shares[$name])); done
  for name in "${harnesses[@]}"; do
    time=$((seconds * shares[$name] / total))
    [ "$time" -ge 1 ] || time=1
    fuzzHarness "$name" "$time" || failed=1
  done
  return "$failed"
}

finalStat() { sed -n "s/^stat::$2: *//p" "$1"; }

for phase in "${phases[@]}"; do
  case "$phase" in
    build) buildHarnesses ;;
    run) runHarnesses ;;
  esac
done
