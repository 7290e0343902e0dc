# Most of a clean build goes on parsing JUCE's headers and instantiating their templates once per
# file, several seconds each time, against well under one for our own code. A unity build compiles
# a target's files in batches, one translation unit per batch, so each batch pays for that once;
# batches of eight keep two cores busy. A file whose file-local names (anonymous namespace, static)
# clash with another file's of the same target is left out and compiles alone
# (SKIP_UNITY_BUILD_INCLUSION); -DTVG_UNITY_BUILD=OFF compiles every file alone.
option(TVG_UNITY_BUILD "Compile our processor, editor and test sources in batches" ON)
set(TVG_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a unity build")

# tvg_unity_build(target [ALONE file...]): batch the target's sources, each ALONE file excepted.
function(tvg_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALONE")
    if(NOT TVG_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVG_UNITY_BATCH_SIZE})
    # GCC warns of a type from an anonymous namespace used as a base only when the namespace is
    # in an included file, which every file of a batch is; the test fixtures do that on purpose.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    if(arg_ALONE)
        set_source_files_properties(${arg_ALONE} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
