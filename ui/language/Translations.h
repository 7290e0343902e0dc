#pragma once

#include "ui/language/UiLanguage.h"

#include <juce_core/juce_core.h>

namespace tg::ui
{
// The editor is written in English; every text passes through here before it is shown. A text
// the table lacks, or has no translation for, comes back as the English text.
juce::String translateUi(const juce::String& english, UiLanguage language);

// Parses the embedded translation table once; translateUi calls it on its first non-English use.
void loadUiTranslations();
} // namespace tg::ui
