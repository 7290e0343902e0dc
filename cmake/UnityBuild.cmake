# Most of a clean build goes on parsing JUCE's headers and instantiating their templates once per
# file, several seconds each time, against well under one for our own code. A unity build compiles
# a target's files in batches, one translation unit per batch, so each batch pays for that once;
# batches of eight keep two cores busy. Every file goes into a batch, so no two files of a target
# may have file-local names (anonymous namespace, static) alike: a value two files share lives in
# one header, and a test file with common helper names (rate, blockSize, ...) keeps them, and its
# tests, in a namespace named after the file. Which files share a batch follows the file list, so a
# new file can meet any other; -DTVG_UNITY_BUILD=OFF compiles every file alone, which catches a file
# that leans on another of its batch.
option(TVG_UNITY_BUILD "Compile our processor, editor and test sources in batches" ON)
set(TVG_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a unity build")

# tvg_unity_build(target): batch the target's sources.
function(tvg_unity_build target)
    if(NOT TVG_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVG_UNITY_BATCH_SIZE})
    # GCC warns of a type from an anonymous namespace used as a base only when the namespace is
    # in an included file, which every file of a batch is; the test fixtures do that on purpose.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
