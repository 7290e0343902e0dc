# CTest driver: builds the LV2 bundle in this build tree when BUILD_DIR is given (JUCE's
# description step, then ours), checks the author's e-mail and that an LV2 host library reads the
# bundle, then runs the test that compares its choices with the parameter table.
#   [-DBUILD_DIR=<build tree>] -DBUNDLE_DIR=<bundle> -DTEST_PROGRAM=<tvg_processor_tests>
#   -DPLUGIN_URI=<uri> [-DLV2INFO=<lv2info>]

# The description step loads the plug-in into a helper program; in a sanitized tree JUCE's
# objects that live until unload would read as leaks.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
if(BUILD_DIR)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target TorvaleGuitar_LV2
                    RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "building the LV2 bundle failed")
    endif()
endif()
if(NOT EXISTS "${BUNDLE_DIR}/dsp.ttl")
    message(FATAL_ERROR "no LV2 bundle at ${BUNDLE_DIR}")
endif()

# An author's e-mail left empty must not be written at all: "foaf:mbox <>" is a reference to the
# description file, which hosts show as the author's address.
file(READ "${BUNDLE_DIR}/dsp.ttl" description)
string(REGEX MATCH "foaf:mbox <[^m>][^>]*>|foaf:mbox <>" mailbox "${description}")
if(mailbox)
    message(FATAL_ERROR "the LV2 description gives the author an address that is no e-mail: ${mailbox}")
endif()

if(LV2INFO)
    set(ENV{LV2_PATH} "${BUNDLE_DIR}/..")
    execute_process(COMMAND "${LV2INFO}" "${PLUGIN_URI}"
                    RESULT_VARIABLE read OUTPUT_VARIABLE shown ERROR_VARIABLE errors)
    if(NOT read EQUAL 0 OR errors MATCHES "error")
        message(FATAL_ERROR "lv2info cannot read the bundle: ${errors}")
    endif()
    string(REGEX MATCH "Author Email:[ \t]*[^\n]*" email "${shown}")
    if(email AND NOT email MATCHES "Author Email:[ \t]*mailto:")
        message(FATAL_ERROR "lv2info shows an author's e-mail that is no address: ${email}")
    endif()
endif()

set(ENV{TVG_LV2_DESCRIPTION} "${BUNDLE_DIR}/dsp.ttl")
execute_process(COMMAND "${TEST_PROGRAM}" --gtest_filter=Lv2Description.*
                RESULT_VARIABLE passed)
if(NOT passed EQUAL 0)
    message(FATAL_ERROR "the LV2 description does not match the parameter table")
endif()
