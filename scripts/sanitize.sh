#!/usr/bin/env bash
# Builds tillprint and its tests with a sanitizer and runs them, one build
# folder each: build-asan/ (AddressSanitizer, leaks included) and build-ubsan/
# (UndefinedBehaviorSanitizer, every report fatal). The builds go one after
# the other, their test runs side by side.
# Usage: scripts/sanitize.sh [build|test] [asan] [ubsan]
#   (default: build, then test; both sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."

phases=(build test)
case "${1:-}" in build | test) phases=("$1"); shift ;; esac
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(asan ubsan)

declare -A flags=(
  [asan]="-fsanitize=address -fno-omit-frame-pointer"
  [ubsan]="-fsanitize=undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
)
for name in "${names[@]}"; do
  [ -n "${flags[$name]:-}" ] || { echo "unknown sanitizer: $name" >&2; exit 2; }
done

buildTrees() {
  scripts/deps.sh
  for name in "${names[@]}"; do
    echo "== build-$name: building"
    cmake -S . -B "build-$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=${flags[$name]}" >/dev/null
    cmake --build "build-$name" -j"$(nproc)" >"build-$name/build.log" 2>&1 || { cat "build-$name/build.log"; exit 1; }
  done
}

# The spooler tests (label cups) start CUPS's own daemons around the filter,
# and the package test (label package) installs the plain build's package
# into the machine: both are left to the plain build.
runTests() {
  export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
  local pids=() failed=0 status i
  for name in "${names[@]}"; do
    (cd "build-$name" && ctest --output-on-failure -LE 'cups|package' -j"$(nproc)") >"build-$name/test.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!names[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    echo "== build-${names[$i]}: tests"
    if [ "$status" -ne 0 ]; then
      cat "build-${names[$i]}/test.log"
      failed=1
    else
      grep -E "tests passed|Total Test time" "build-${names[$i]}/test.log"
    fi
  done
  return "$failed"
}

for phase in "${phases[@]}"; do
  case "$phase" in
    build) buildTrees ;;
    test) runTests ;;
  esac
done
