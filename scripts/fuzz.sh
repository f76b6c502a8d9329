#!/bin/bash
# Builds the libFuzzer targets with clang-19 (AddressSanitizer, UBSan) and runs
# each for FUZZ_SECONDS (default 60). Fails on any crash, leak, hang or
# sanitizer report; the input that caused it is left under BUILD/artifacts/.
# Usage: scripts/fuzz.sh [BUILD_DIR] [TARGET...]   (default build-fuzz, all targets)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-fuzz}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(manifest os_release lsb_release args)
seconds="${FUZZ_SECONDS:-60}"
cxx="${FUZZ_CXX:-clang++-19}"

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (install clang-19 and libclang-rt-19-dev)" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_FUZZ=ON -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target fuzzers

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
  # New inputs go to the build folder; the seeds in the repository stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  echo "== fuzz_$target for ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$work" "fuzz/corpus/$target"; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in: ${failed[*]} (inputs under $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all targets ran clean"
