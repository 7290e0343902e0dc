#!/usr/bin/env bash
# Release build: the Standalone, VST3 and LV2 instrument and the benchmarks. Extra arguments go to
# CMake's configure step (the test command adds its real-time tests to this tree and leaves the
# benchmarks out; a later plain run builds them again).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Clang 19 builds the instrument and the test command's sanitizer trees alike: it compiles JUCE and
# our sources markedly faster than GCC, runs the engine as fast, and gives the same samples to the
# bit (the golden test's hashes hold for both compilers).
cmake -S . -B build -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=Release \
      -DTVG_BUILD_TESTS=OFF -DTVG_BUILD_BENCHMARKS=ON "$@" >/dev/null
cmake --build build --parallel "$jobs"
