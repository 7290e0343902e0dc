#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tg::ui
{
// The three lines the About page shows about the running build.

// The instrument's version, from the project version ("0.12.0").
juce::String aboutVersionText();

// When this build was made, written as the compiler's date and time macros write it ("Nov  8 2026
// 09:44:16" with two spaces between date and time), in UTC. The build system stamps it when it
// configures the build tree, from SOURCE_DATE_EPOCH when that is set, so a reproducible build
// shows the same line every time.
juce::String aboutBuildText();

// The operating system and the wrapper the instrument runs in: "Linux / Standalone",
// "Linux / VST3", "Linux / LV2". An unknown wrapper leaves the part after the slash empty.
juce::String aboutPlatformText(juce::AudioProcessor::WrapperType wrapperType);
} // namespace tg::ui
