#!/usr/bin/env bash
# Re-records the reference pictures in tests/references after an intended change to what the
# editor draws: builds the editor tests in the test command's sanitizer tree, configured as the test
# command configures it, and runs every test that holds a picture against a reference (each has
# "Reference" in its name) with TVG_RECORD_REFERENCES=1, which writes the pictures as the new
# references. Look at the changed files before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test-trees.sh
bash scripts/setup.sh
# The tree links the release build's JUCE objects: without them, that build comes first, as the
# test command makes it.
release_has_juce_objects || build_release_for_tests
configure_sanitizer_tree
cmake --build build-tests --parallel "$(nproc)" --target tvg_editor_tests
export_sanitizer_options
# In a private virtual display, as the test command's, whether or not this machine has a screen:
# the tests move the pointer, which is nobody's to share.
env -u DISPLAY -u TVG_DISPLAY_POOL TVG_RECORD_REFERENCES=1 \
    sh tests/with-display.sh build-tests/tests/tvg_editor_tests --gtest_filter='*Reference*'
git status --short tests/references
