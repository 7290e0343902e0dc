# The build trees of the test command, for every script that builds one of them, so that each
# tree is configured one way only: sourced (from the top of the repository), not run.

# The sanitizer trees build with Clang 19, as the release build does (see scripts/build.sh), and run
# its sanitizers. They keep line tables only: enough for every report's stack, and far quicker to
# compile and link than full debug information. The ThreadSanitizer tree, whose tests check how
# threads hand data over rather than the sound, compiles at -O1: quicker to build, and enough for
# that sanitizer.
tvg_clang=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)
tvg_line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
tvg_tsan_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

# The release build with the real-time tests. The benchmarks are timings, never run by the tests,
# so it leaves them out.
build_release_for_tests() {
    bash scripts/build.sh -DTVG_SANITIZE_REALTIME=ON -DTVG_BUILD_BENCHMARKS=OFF
}

# Whether the release build holds the JUCE module objects the sanitizer tree links.
release_has_juce_objects() {
    compgen -G "build/CMakeFiles/TorvaleGuitar.dir/usr/*" >/dev/null
}

# build-tsan/: ThreadSanitizer cannot share a build with AddressSanitizer.
configure_thread_tree() {
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tvg_clang[@]}" "${tvg_tsan_flags[@]}" \
          -DTVG_SANITIZE_THREAD=ON -DTVG_BUILD_BENCHMARKS=OFF >/dev/null
}

# build-tests/: every test under AddressSanitizer and UndefinedBehaviorSanitizer. Only the test
# programs: the plug-in wrappers are proven by the release build, whose LV2 bundle the description
# check reads and whose VST3 bundle the hosting test loads. JUCE stays uninstrumented here, so this
# tree links the release build's JUCE module objects instead of compiling its own.
configure_sanitizer_tree() {
    cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tvg_clang[@]}" "${tvg_line_tables[@]}" \
          -DTVG_SANITIZE=ON -DTVG_BUILD_BENCHMARKS=OFF -DTVG_JUCE_OBJECTS_FROM="$PWD/build" \
          -DTVG_LV2_BUNDLE="$PWD/build/TorvaleGuitar_artefacts/Release/LV2/Torvale Guitar.lv2" \
          -DTVG_VST3_BUNDLE="$PWD/build/TorvaleGuitar_artefacts/Release/VST3/Torvale Guitar.vst3" >/dev/null
}

# For the programs of build-tests/: a sanitizer report ends the program at once, with its stack.
export_sanitizer_options() {
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}
