#pragma once

#include "ui/language/UiLanguage.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tg::ui
{
// One factory preset as the user sees it: its names and descriptions in the three languages.
// `index` is the processor's factory preset number (its host program number).
struct FactoryPresetInfo
{
    int index = 0;
    juce::String nameEn;
    juce::String nameZh;
    juce::String descriptionEn;
    juce::String descriptionZh;
    juce::String nameJa;
    juce::String descriptionJa;
    juce::String id; // "tg-factory-" and the index
};

// One of the catalogue's categories with its presets in display order.
struct FactoryCategory
{
    juce::String nameEn;
    juce::String nameZh;
    std::vector<FactoryPresetInfo> presets;
    juce::String nameJa;
};

// Texts are zero-terminated UTF-8; a null pointer gives an empty text.
FactoryPresetInfo makeFactoryPresetInfo(int index, const char* nameEn, const char* nameZh, const char* nameJa,
                                        const char* descriptionEn, const char* descriptionZh,
                                        const char* descriptionJa);
FactoryCategory makeFactoryCategory(const char* nameEn, const char* nameZh, const char* nameJa,
                                    std::vector<FactoryPresetInfo> presets);

// The seven categories and 19 factory presets, a fresh copy on every call. Display order is
// category order, then order within the category, which is not index order.
std::vector<FactoryCategory> buildFactoryCatalogue();

// The Japanese or Chinese text for those languages unless it is empty, else the English one.
// Catalogue texts are translated here, never through translateUi.
juce::String localizedText(UiLanguage language, const juce::String& english, const juce::String& chinese,
                           const juce::String& japanese);
juce::String localizedName(const FactoryPresetInfo& preset, UiLanguage language);
juce::String localizedDescription(const FactoryPresetInfo& preset, UiLanguage language);
juce::String localizedName(const FactoryCategory& category, UiLanguage language);
} // namespace tg::ui
