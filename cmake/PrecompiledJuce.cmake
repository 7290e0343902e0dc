# JUCE's headers are most of what each of our files compiles: several seconds a file, sanitized or
# not, against well under one for our own code. Each target that includes them parses them once,
# into a precompiled header that its files then load. JUCE's own module sources set their
# configuration before including its headers, so they are left out (see Plugin.cmake).
option(TVG_PRECOMPILE_JUCE "Precompile JUCE's headers for the targets that include them" ON)

function(tvg_precompile_juce target)
    if(TVG_PRECOMPILE_JUCE)
        target_precompile_headers(${target} PRIVATE
            <juce_dsp/juce_dsp.h>
            <juce_audio_processors/juce_audio_processors.h>)
    endif()
endfunction()
