#!/bin/bash
# Builds everything with AddressSanitizer and UBSan (tolvik linked dynamically)
# and runs the whole test suite; any sanitizer report fails the run.
# Usage: scripts/sanitize.sh [BUILD_DIR]   (default build-sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-sanitize}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_SANITIZE=ON
fi
cmake --build "$build"

# halt_on_error makes a UBSan finding end the program, so the test fails.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build" && ctest --output-on-failure -j2
