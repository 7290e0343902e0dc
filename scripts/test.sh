#!/usr/bin/env bash
# Installs what is needed, builds the instrument, then builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests again under
# ThreadSanitizer (which cannot share a build with AddressSanitizer) and the playing tests under
# RealtimeSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
jobs=$(nproc)

# A newcomer's first run of the standalone in a virtual display: pages, language, restart.
bash tests/e2e/standalone_first_run.sh

# Only the processor tests hold threads that share data, and only their concurrency suites run
# here; ThreadSanitizer cannot share a build with AddressSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVG_SANITIZE_THREAD=ON \
      -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target tvg_processor_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --no-tests=error -R '^Concurrency'

# The playing tests with every block a real-time section: the first lock, allocation or system call
# on the audio thread fails the run. Clang builds this tree; only its one test program is built.
cmake -S . -B build-rtsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVG_SANITIZE_REALTIME=ON \
      -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-rtsan --parallel "$jobs" --target tvg_realtime_tests
ctest --test-dir build-rtsan --output-on-failure --parallel "$jobs" --no-tests=error -R '^Realtime'

# Every test, last, so the run closes on the whole suite's summary.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVG_SANITIZE=ON \
      -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
# Only the test programs: the plug-in wrappers are proven by the release build above.
cmake --build build-tests --parallel "$jobs" --target tvg_engine_tests tvg_processor_tests tvg_editor_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"
