#!/usr/bin/env bash
# Release build: the Standalone, VST3 and LV2 instrument and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVG_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$jobs"
