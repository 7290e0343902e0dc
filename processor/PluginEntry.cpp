#include "processor/TavoProcessor.h"

// The plug-in factory: every wrapper and host creates the instrument here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TavoProcessor(); }
