#!/usr/bin/env bash
# Installs what is needed, builds the instrument, then builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the concurrency tests again under
# ThreadSanitizer (which cannot share a build with AddressSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
jobs=$(nproc)

# Only the processor tests hold threads that share data, and only their concurrency suites run
# here; ThreadSanitizer cannot share a build with AddressSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVG_SANITIZE_THREAD=ON \
      -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target tvg_processor_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --no-tests=error -R '^Concurrency'

# Every test, last, so the run closes on the whole suite's summary.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVG_SANITIZE=ON \
      -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
# Only the test programs: the plug-in wrappers are proven by the release build above.
cmake --build build-tests --parallel "$jobs" --target tvg_engine_tests tvg_processor_tests tvg_editor_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"
