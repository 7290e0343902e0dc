#!/usr/bin/env bash
# Release build: the Standalone, VST3 and LV2 instrument and the benchmarks. Extra arguments go to
# CMake's configure step (the test command adds its real-time tests to this tree and leaves the
# benchmarks out; a later plain run builds them again).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVG_BUILD_TESTS=OFF -DTVG_BUILD_BENCHMARKS=ON "$@" >/dev/null
cmake --build build --parallel "$jobs"
