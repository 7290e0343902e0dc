/*
 * Allocates the panel's editor for a processor; the caller owns it.
 */
#include "processor/EditorFactory.h"

#include "editor/panel/TavoEditor.h"

juce::AudioProcessorEditor* createTavoEditor(TavoProcessor& processor) { return new TavoEditor(processor); }
