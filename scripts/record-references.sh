#!/usr/bin/env bash
# Re-records the reference pictures in tests/references after an intended change to what the
# editor draws: builds the editor tests in the test tree and runs every test that holds a picture
# against a reference (each has "Reference" in its name) with TVG_RECORD_REFERENCES=1, which writes
# the pictures as the new references. Look at the changed files before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVG_SANITIZE=ON \
      -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tests --parallel "$(nproc)" --target tvg_editor_tests
TVG_RECORD_REFERENCES=1 build-tests/tests/tvg_editor_tests --gtest_filter='*Reference*'
git status --short tests/references
