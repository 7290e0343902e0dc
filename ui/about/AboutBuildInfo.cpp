/*
 * Supplies the version, build and platform texts, the first two fixed when the file is compiled
 * and the last put together on each call.
 */
#include "ui/about/AboutBuildInfo.h"

#ifndef TVG_BUILD_STAMP
// Without a stamp from the build system the code still compiles and the build text is empty.
#define TVG_BUILD_STAMP ""
#endif

namespace tg::ui
{
juce::String aboutVersionText() { return JucePlugin_VersionString; }

juce::String aboutBuildText() { return TVG_BUILD_STAMP; }

juce::String aboutPlatformText(juce::AudioProcessor::WrapperType wrapperType)
{
    juce::String wrapper;
    // There is no default case: a value outside this list leaves `wrapper` empty.
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_VST3:
        case juce::AudioProcessor::wrapperType_AudioUnit:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_AAX:
        case juce::AudioProcessor::wrapperType_Standalone:
        case juce::AudioProcessor::wrapperType_Unity:
        case juce::AudioProcessor::wrapperType_LV2:
            wrapper = juce::AudioProcessor::getWrapperTypeDescription(wrapperType);
            break;
    }
    return juce::SystemStats::getOperatingSystemName() + " / " + wrapper;
}
} // namespace tg::ui
