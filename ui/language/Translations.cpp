#include "ui/language/Translations.h"

#include "ui/files/EmbeddedResources.h"

#include <mutex>

namespace tg::ui
{
namespace
{
// Parsed once per process and kept until exit; a missing or unparsable table is void, which every
// lookup treats as empty.
juce::var& uiTranslations()
{
    static juce::var table;
    return table;
}

std::once_flag translationsLoaded;
} // namespace

void loadUiTranslations()
{
    int size = 0;
    const char* data = findResourceByFilename("KragUiTranslations.json", size);
    if (data == nullptr || size <= 0)
        return;
    uiTranslations() = juce::JSON::parse(juce::String::fromUTF8(data, size));
}

juce::String translateUi(const juce::String& english, UiLanguage language)
{
    if (language == UiLanguage::English || english.isEmpty())
        return english;
    std::call_once(translationsLoaded, loadUiTranslations);

    const auto column = static_cast<int>(language) - 1;
    const auto& entry = uiTranslations()["ui"][juce::Identifier(english)];
    if (const auto* texts = entry.getArray(); texts != nullptr && column >= 0 && texts->size() > column)
    {
        const auto translated = (*texts)[column].toString();
        if (translated.isNotEmpty())
            return translated;
    }
    return english;
}
} // namespace tg::ui
