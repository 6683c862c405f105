#!/usr/bin/env bash
# Builds tillprint and runs every test; then the same tests built with
# AddressSanitizer and with UBSan (scripts/sanitize.sh), with a minute of
# fuzzing beside them (scripts/fuzz.sh). Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
# valgrind for the memcheck test; clang and its fuzzer runtime for the fuzzer.
scripts/deps.sh valgrind clang libclang-rt-dev
scripts/build.sh
mkdir -p build-fuzz/seeds
# The jobs this run hands the filter become the fuzzer's seeds.
(cd build && TILLPRINT_SEED_DIR="$PWD/../build-fuzz/seeds" ctest --output-on-failure -j"$(nproc)")

scripts/sanitize.sh build
scripts/fuzz.sh build
# The fuzzer runs for a fixed time on one core while the sanitizer tests,
# mostly waiting on the filter processes they start, take the other.
scripts/fuzz.sh run 60 >build-fuzz/run.log 2>&1 &
fuzzer=$!
sanitizers=0
scripts/sanitize.sh test || sanitizers=$?
fuzzing=0
wait "$fuzzer" || fuzzing=$?
echo "== build-fuzz"
cat build-fuzz/run.log
[ "$sanitizers" -eq 0 ] && [ "$fuzzing" -eq 0 ]
