# Warnings for our own targets only; JUCE's module sources keep their own settings.
function(tvg_enable_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
    target_link_libraries(${target} PRIVATE tvg_clang_quiet)
endfunction()

# Clang (the real-time test build) flags two constructs inside JUCE 7.0.5's own headers, and notes
# that the engine's four-lane vectors would be passed differently with AVX on, which never matters
# because they never cross into code built with other flags. Linked last, so these come after
# JUCE's recommended warnings on the command line.
if(NOT TARGET tvg_clang_quiet)
    add_library(tvg_clang_quiet INTERFACE)
    target_compile_options(tvg_clang_quiet INTERFACE
        "$<$<CXX_COMPILER_ID:Clang>:-Wno-deprecated-literal-operator;-Wno-shadow-uncaptured-local;-Wno-psabi>")
endif()
