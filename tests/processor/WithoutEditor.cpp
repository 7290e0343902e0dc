#include "processor/EditorFactory.h"

// The processor's tests build without the editor library, so here the instrument makes no editor.
juce::AudioProcessorEditor* createTavoEditor(TavoProcessor&) { return nullptr; }
