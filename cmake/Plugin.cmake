# The instrument: one processor built as Standalone, VST3 and LV2, from two libraries.
# - `TorvaleGuitar`, JUCE's shared-code target, is the processor library: processor/, the embedded
#   files (the built-in cabinet is one) and JUCE's module sources, compiled once per build tree with
#   the plug-in's definitions. Tests and benchmarks link it as `tvg_processor`.
# - `tvg_editor` is the editor library on top of it: editor/ and ui/. The wrappers, the editor
#   tests and the benchmarks link it; the processor's tests never build it.
include(${PROJECT_SOURCE_DIR}/cmake/Warnings.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/PrecompiledJuce.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/UnityBuild.cmake)

set(TVG_LV2_URI "https://korvex-tonemarch.example/plugins/torvale-guitar")

juce_add_plugin(TorvaleGuitar
    PRODUCT_NAME "Torvale Guitar"
    COMPANY_NAME "KORVEX Tonemarch"
    COMPANY_WEBSITE "https://korvex-tonemarch.example"
    BUNDLE_ID "com.korvex-tonemarch.torvale-guitar"
    PLUGIN_MANUFACTURER_CODE Kvtm
    PLUGIN_CODE Tvgt
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Synth
    LV2URI "${TVG_LV2_URI}"
    FORMATS Standalone VST3 LV2)

# JUCE writes the LV2 description's scale points on a 0..1 scale while choices and switches
# range over their item numbers, and an empty author's e-mail as a reference to the file itself;
# this runs after JUCE's own description step, puts each label at its item's value and leaves the
# e-mail out.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(TARGET TorvaleGuitar_LV2 POST_BUILD
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/lv2_description.py"
            "$<TARGET_FILE_DIR:TorvaleGuitar_LV2>/dsp.ttl"
    VERBATIM)

# Recursive, as the engine's and the editor's are: a sub-folder's files join the build by themselves.
file(GLOB_RECURSE TVG_PROCESSOR_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/processor/*.cpp)
target_sources(TorvaleGuitar PRIVATE ${TVG_PROCESSOR_SOURCES})

# The build line of the About page, in the form the compiler's date and time macros give
# ("Nov  8 2026  09:44:16"), in UTC. string(TIMESTAMP) follows SOURCE_DATE_EPOCH when it is set,
# so a reproducible build gets the same line; otherwise it is when this tree was configured. Only
# the one file that shows it sees the definition, so a new stamp recompiles that file alone, and
# compiler caches still serve the rest.
string(TIMESTAMP TVG_BUILD_STAMP "%b %d %Y  %H:%M:%S" UTC)
string(REGEX REPLACE "^([A-Z][a-z][a-z]) 0" "\\1  " TVG_BUILD_STAMP "${TVG_BUILD_STAMP}")
set_source_files_properties(${PROJECT_SOURCE_DIR}/ui/about/AboutBuildInfo.cpp PROPERTIES
    COMPILE_DEFINITIONS "TVG_BUILD_STAMP=\"${TVG_BUILD_STAMP}\"")

target_include_directories(TorvaleGuitar PUBLIC ${PROJECT_SOURCE_DIR})

# Embedded files (fonts, layouts, the built-in cabinet, ...), looked up by file name. The lookup
# walks the table front to back and takes the first name that matches, so the table keeps this
# fixed order; any other file found in resources/ follows, sorted by name.
set(TVG_RESOURCE_ORDER
    ArimoRegular.ttf NotoSansMedium.ttf NotoSansLight.ttf NotoSansSCMedium.ttf
    KorvexLogo.zepui TorvaleLabsLogo.zepui TorvaleGuitarWordmark.svg
    KragAboutLayout.json KragUiTranslations.json TestCabinetIR.wav)
file(GLOB TVG_FOUND_RESOURCE_FILES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/*.wav
    ${PROJECT_SOURCE_DIR}/resources/*.ttf
    ${PROJECT_SOURCE_DIR}/resources/*.otf
    ${PROJECT_SOURCE_DIR}/resources/*.json
    ${PROJECT_SOURCE_DIR}/resources/*.zepui
    ${PROJECT_SOURCE_DIR}/resources/*.svg)
list(SORT TVG_FOUND_RESOURCE_FILES)
set(TVG_RESOURCE_FILES)
foreach(TVG_RESOURCE_NAME IN LISTS TVG_RESOURCE_ORDER)
    set(TVG_RESOURCE_PATH ${PROJECT_SOURCE_DIR}/resources/${TVG_RESOURCE_NAME})
    if(TVG_RESOURCE_PATH IN_LIST TVG_FOUND_RESOURCE_FILES)
        list(APPEND TVG_RESOURCE_FILES ${TVG_RESOURCE_PATH})
        list(REMOVE_ITEM TVG_FOUND_RESOURCE_FILES ${TVG_RESOURCE_PATH})
    endif()
endforeach()
list(APPEND TVG_RESOURCE_FILES ${TVG_FOUND_RESOURCE_FILES})
if(TVG_RESOURCE_FILES)
    juce_add_binary_data(tvg_resources HEADER_NAME TAVOFonts.h NAMESPACE TAVOFonts SOURCES ${TVG_RESOURCE_FILES})
    # JUCE's generator depends only on its list of file names, so an edited translation table or
    # layout would otherwise ship stale; make the embedded files themselves dependencies.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tvg_resources/JuceLibraryCode/BinaryData1.cpp
        APPEND DEPENDS ${TVG_RESOURCE_FILES})
    set_target_properties(tvg_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(TorvaleGuitar PRIVATE tvg_resources)
    target_compile_definitions(TorvaleGuitar PUBLIC TVG_HAS_RESOURCES=1)
endif()

target_compile_definitions(TorvaleGuitar
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JucePlugin_LV2URI="${TVG_LV2_URI}"
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The cabinet convolution keeps JUCE's own FFT. FFTW is about twice as fast there, but the way
# JUCE runs its in-place real transforms makes FFTW allocate a work buffer inside the transform,
# on the audio thread; the RealtimeSanitizer run catches it.

target_link_libraries(TorvaleGuitar
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        tvg_engine
        PkgConfig::TVG_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
target_link_libraries(TorvaleGuitar PUBLIC tvg_clang_quiet)

set_target_properties(TorvaleGuitar PROPERTIES POSITION_INDEPENDENT_CODE ON)
tvg_precompile_juce(TorvaleGuitar)
tvg_unity_build(TorvaleGuitar)

# Tests, benchmarks and the editor library compile against the same JUCE headers and
# configuration as the shared code. This goes through a separate target because the format
# wrappers also link the shared code and must keep their own JucePlugin_Build_* flags: inheriting
# the shared code's would build every wrapper as all formats at once, the plug-ins included as
# standalone applications.
add_library(tvg_processor INTERFACE)
target_link_libraries(tvg_processor INTERFACE TorvaleGuitar)
target_include_directories(tvg_processor INTERFACE $<TARGET_PROPERTY:TorvaleGuitar,INCLUDE_DIRECTORIES>)
target_compile_definitions(tvg_processor INTERFACE $<TARGET_PROPERTY:TorvaleGuitar,COMPILE_DEFINITIONS>)

# The editor library. It is a set of objects rather than an archive: the processor makes its
# editor through createTavoEditor(), which lives here, and objects are linked whole wherever they
# go, so that call resolves whatever the link order. The wrappers take the objects alone (their
# usage requirements would bring the shared code's JucePlugin_Build_* flags with them), compiled
# with the shared code's visibility, as they were when they were part of it.
file(GLOB_RECURSE TVG_EDITOR_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/editor/*.cpp
    ${PROJECT_SOURCE_DIR}/ui/*.cpp)
add_library(tvg_editor OBJECT ${TVG_EDITOR_SOURCES})
target_link_libraries(tvg_editor PUBLIC tvg_processor)
# Its files compile with exactly the shared code's flags, so they load the shared code's
# precompiled header instead of building their own.
if(TVG_PRECOMPILE_JUCE)
    target_precompile_headers(tvg_editor REUSE_FROM TorvaleGuitar)
endif()
tvg_unity_build(tvg_editor)
# This one file asks JUCE's headers for their X11 declarations before including them, so it can
# neither load the precompiled headers nor share a batch.
set_source_files_properties(${PROJECT_SOURCE_DIR}/editor/panel/StrandedWindowEvents.cpp
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
set_target_properties(tvg_editor PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
get_target_property(tvg_plugin_wrappers TorvaleGuitar JUCE_ACTIVE_PLUGIN_TARGETS)
foreach(tvg_plugin_wrapper IN LISTS tvg_plugin_wrappers)
    target_sources(${tvg_plugin_wrapper} PRIVATE $<TARGET_OBJECTS:tvg_editor>)
endforeach()

# JUCE's module sources configure JUCE before including its headers, so they never load the
# precompiled ones, and each is already a batch of its own module's files.
get_target_property(tvg_juce_module_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
file(GLOB tvg_juce_module_sources "${tvg_juce_module_path}/*/juce_*.cpp")
set_source_files_properties(${tvg_juce_module_sources} TARGET_DIRECTORY TorvaleGuitar
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)

# Clang flags GCC's C++ library for a deprecated call inside std::stable_sort wherever JUCE's
# modules sort; that is neither ours nor JUCE's to change.
set(tvg_juce_module_options $<$<CXX_COMPILER_ID:Clang>:-Wno-deprecated-declarations>)
# The sanitized test builds check our code, not JUCE's: JUCE's module sources compile there with
# light optimisation, no debug information and (under AddressSanitizer) no instrumentation, which
# keeps a clean test build short. ThreadSanitizer keeps instrumenting them, because it must see the
# atomics of JUCE's FIFO that order the gesture queue's data.
if(TVG_SANITIZE OR TVG_SANITIZE_THREAD)
    list(APPEND tvg_juce_module_options -O1 -g0)
    if(TVG_SANITIZE)
        list(APPEND tvg_juce_module_options -fno-sanitize=all)
    endif()
endif()
set_source_files_properties(${tvg_juce_module_sources} TARGET_DIRECTORY TorvaleGuitar
                            PROPERTIES COMPILE_OPTIONS "${tvg_juce_module_options}")

# A test tree that leaves JUCE uninstrumented (AddressSanitizer's) can link the JUCE module objects
# of a plain tree configured from the same sources (the release build) instead of compiling its
# own copy: the test command points it at the release build, which it has just built. Only the
# shared code's module objects are taken; everything else compiles here as usual.
set(TVG_JUCE_OBJECTS_FROM "" CACHE PATH "A built release tree whose JUCE module objects this tree links")
if(TVG_JUCE_OBJECTS_FROM)
    if(TVG_SANITIZE_THREAD)
        message(FATAL_ERROR "ThreadSanitizer must see JUCE's atomics: TVG_JUCE_OBJECTS_FROM cannot apply")
    endif()
    # The module sources this target compiles: those its JUCE modules bring, through every module
    # they depend on.
    set(tvg_module_targets)
    get_target_property(tvg_pending TorvaleGuitar LINK_LIBRARIES)
    while(tvg_pending)
        list(POP_FRONT tvg_pending tvg_library)
        if(NOT TARGET "${tvg_library}")
            continue()
        endif()
        get_target_property(tvg_aliased "${tvg_library}" ALIASED_TARGET)
        if(tvg_aliased)
            set(tvg_library "${tvg_aliased}")
        endif()
        if(tvg_library IN_LIST tvg_module_targets)
            continue()
        endif()
        list(APPEND tvg_module_targets "${tvg_library}")
        get_target_property(tvg_dependencies "${tvg_library}" INTERFACE_LINK_LIBRARIES)
        if(tvg_dependencies)
            list(APPEND tvg_pending ${tvg_dependencies})
        endif()
    endwhile()
    set(tvg_compiled_module_sources)
    foreach(tvg_library IN LISTS tvg_module_targets)
        get_target_property(tvg_sources "${tvg_library}" INTERFACE_SOURCES)
        foreach(tvg_source IN LISTS tvg_sources)
            if(tvg_source IN_LIST tvg_juce_module_sources)
                list(APPEND tvg_compiled_module_sources "${tvg_source}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES tvg_compiled_module_sources)

    # The objects sit where CMake's own layout puts them, which no CMake promise keeps: every one
    # must be there, or the configuration stops rather than quietly compiling some of JUCE here.
    set(tvg_borrowed_objects)
    set(tvg_missing_objects)
    foreach(tvg_source IN LISTS tvg_compiled_module_sources)
        set(tvg_object "${TVG_JUCE_OBJECTS_FROM}/CMakeFiles/TorvaleGuitar.dir${tvg_source}.o")
        if(EXISTS "${tvg_object}")
            list(APPEND tvg_borrowed_objects "${tvg_object}")
            set_source_files_properties(${tvg_source} TARGET_DIRECTORY TorvaleGuitar PROPERTIES HEADER_FILE_ONLY ON)
        else()
            list(APPEND tvg_missing_objects "${tvg_object}")
        endif()
    endforeach()
    if(NOT tvg_compiled_module_sources)
        message(FATAL_ERROR "TVG_JUCE_OBJECTS_FROM: found no JUCE module sources in this tree's modules")
    endif()
    if(tvg_missing_objects)
        list(JOIN tvg_missing_objects "\n  " tvg_missing_text)
        message(FATAL_ERROR "TVG_JUCE_OBJECTS_FROM=${TVG_JUCE_OBJECTS_FROM} lacks JUCE module objects this "
                            "tree links (build that tree first, or its objects are laid out differently):"
                            "\n  ${tvg_missing_text}")
    endif()
    set_source_files_properties(${tvg_borrowed_objects} TARGET_DIRECTORY TorvaleGuitar PROPERTIES EXTERNAL_OBJECT ON)
    target_sources(TorvaleGuitar PRIVATE ${tvg_borrowed_objects})
endif()
