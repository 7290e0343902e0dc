# Warnings for our own targets only; JUCE's module sources keep their own settings.
function(tvg_enable_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
endfunction()
