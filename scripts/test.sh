#!/usr/bin/env bash
# Installs what is needed, builds the instrument, then builds and runs every test:
# - the playing tests under RealtimeSanitizer, in the release build itself: the sanitizer only
#   intercepts calls, so they link that build's own objects and check the code that ships;
# - the tests that run threads under ThreadSanitizer (build-tsan/, their one program only);
# - every test under AddressSanitizer and UndefinedBehaviorSanitizer (build-tests/), last, so the
#   run closes on the whole suite's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The benchmarks are timings, never run here, so this release build leaves them out.
bash scripts/build.sh -DTVG_SANITIZE_REALTIME=ON -DTVG_BUILD_BENCHMARKS=OFF
jobs=$(nproc)

# The sanitizer trees build with Clang 19, as the release build does (see scripts/build.sh), and run
# its sanitizers. They keep line tables only: enough for every report's stack, and far quicker to
# compile and link than full debug information. The ThreadSanitizer tree, whose tests check how
# threads hand data over rather than the sound, compiles at -O1: quicker to build, and enough for
# that sanitizer.
clang=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
tsan_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

# A newcomer's first run of the standalone in a virtual display: pages, language, restart.
bash tests/e2e/standalone_first_run.sh

# The whole suite runs one test more than there are cores: the editor tests spend part of their
# time waiting on the panel's timers, and the extra one fills those waits.
slots=$((jobs + 1))

# The editor tests need an X display each: one virtual display per test running in parallel,
# started once for the whole run rather than once per test program.
display_pool=$(mktemp -d)
trap 'sh tests/with-display.sh --stop-pool "$display_pool"' EXIT
sh tests/with-display.sh --start-pool "$display_pool" "$slots"
export TVG_DISPLAY_POOL="$display_pool"

# Every block a real-time section: the first lock, allocation or system call on the audio thread
# fails the run.
cmake --build build --parallel "$jobs" --target tvg_realtime_tests
ctest --test-dir build --output-on-failure --parallel "$jobs" --no-tests=error -R '^Realtime'

# ThreadSanitizer cannot share a build with AddressSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${clang[@]}" "${tsan_flags[@]}" -DTVG_SANITIZE_THREAD=ON \
      -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target tvg_threaded_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --no-tests=error

# Only the test programs: the plug-in wrappers are proven by the release build above, whose LV2
# bundle the description check reads and whose VST3 bundle the hosting test loads. JUCE stays
# uninstrumented here, so this tree links the release build's JUCE module objects instead of
# compiling its own.
release="$PWD/build/TorvaleGuitar_artefacts/Release"
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${clang[@]}" "${line_tables[@]}" -DTVG_SANITIZE=ON \
      -DTVG_BUILD_BENCHMARKS=OFF -DTVG_JUCE_OBJECTS_FROM="$PWD/build" \
      -DTVG_LV2_BUNDLE="$release/LV2/Torvale Guitar.lv2" -DTVG_VST3_BUNDLE="$release/VST3/Torvale Guitar.vst3" >/dev/null
cmake --build build-tests --parallel "$jobs" --target tvg_engine_tests tvg_processor_tests tvg_editor_tests \
      tvg_vst3_host_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-tests --output-on-failure --parallel "$slots"
