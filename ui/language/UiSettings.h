#pragma once

#include "ui/language/UiLanguage.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tg::ui
{
// "ui-settings.json" under the user's settings folder ($XDG_CONFIG_HOME, else ~/.config):
// one JSON object whose key "language" holds "en", "zh-CN" or "ja". Other keys are kept.
juce::File uiSettingsFile();

// The code the settings file stores for a language.
juce::String uiLanguageCode(UiLanguage language);

// The language stored in the settings file; English when the file is missing, unreadable or holds
// anything but an exact "zh-CN" or "ja".
UiLanguage readUiLanguage();

// Makes `language` the one in force (through `languageInForce`, the style's language, before the
// disk is touched), stores it in the settings file, then calls `relabel` with it whether or not
// the file could be written. A settings file that does not read as an object is kept beside as
// "ui-settings.json.bak" before it is replaced; a file whose rewrite the reader would refuse is
// left as it is, and the save fails. `relabel` is the About page's hook: it re-labels the page
// and then tells the panel, which re-labels the editor.
void saveUiLanguage(UiLanguage language, UiLanguage& languageInForce,
                    const std::function<void(UiLanguage)>& relabel = {});
} // namespace tg::ui
