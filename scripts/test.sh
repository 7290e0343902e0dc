#!/usr/bin/env bash
# Installs what is needed, builds the instrument, then builds and runs every test:
# - the playing tests under RealtimeSanitizer, in the release build itself: the sanitizer only
#   intercepts calls, so they link that build's own objects and check the code that ships;
# - the tests that run threads under ThreadSanitizer (build-tsan/, their one program only);
# - every test under AddressSanitizer and UndefinedBehaviorSanitizer (build-tests/), last, so the
#   run closes on the whole suite's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test-trees.sh
bash scripts/setup.sh
build_release_for_tests
jobs=$(nproc)

# A newcomer's first run of the standalone in a virtual display: pages, language, restart.
bash tests/e2e/standalone_first_run.sh

# The whole suite runs one test more than there are cores: the editor tests spend part of their
# time waiting on the panel's timers, and the extra one fills those waits.
slots=$((jobs + 1))

# The editor tests need an X display each: one virtual display per test running in parallel,
# started once for the whole run rather than once per test program. The pool wins over DISPLAY,
# so no test plays on the desktop of whoever runs this.
display_pool=$(mktemp -d)
trap 'sh tests/with-display.sh --stop-pool "$display_pool"' EXIT
sh tests/with-display.sh --start-pool "$display_pool" "$slots"
export TVG_DISPLAY_POOL="$display_pool"

# Every block a real-time section: the first lock, allocation or system call on the audio thread
# fails the run.
cmake --build build --parallel "$jobs" --target tvg_realtime_tests
ctest --test-dir build --output-on-failure --parallel "$jobs" --no-tests=error -R '^Realtime'

configure_thread_tree
cmake --build build-tsan --parallel "$jobs" --target tvg_threaded_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --no-tests=error

configure_sanitizer_tree
cmake --build build-tests --parallel "$jobs" --target tvg_engine_tests tvg_processor_tests tvg_editor_tests \
      tvg_vst3_host_tests
export_sanitizer_options
ctest --test-dir build-tests --output-on-failure --parallel "$slots"
