#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavoProcessor;

// The instrument's editor. The processor builds without the editor library: programs that link
// that library get the panel, the processor's own tests link a stand-in that makes none.
juce::AudioProcessorEditor* createTavoEditor(TavoProcessor& processor);
