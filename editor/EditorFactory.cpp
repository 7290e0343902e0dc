/*
 * Allocates the editor window for a processor and hands ownership to the caller.
 */
#include "processor/EditorFactory.h"

#include "editor/TavoEditor.h"

juce::AudioProcessorEditor* createTavoEditor(TavoProcessor& processor) { return new TavoEditor(processor); }
