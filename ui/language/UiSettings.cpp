#include "ui/language/UiSettings.h"

#include "ui/files/GuardedJson.h"
#include "ui/files/SafeFileWrite.h"

#include <iostream>

namespace tg::ui
{
namespace
{
// The parsed settings object, or void when the file is missing, unreadable, not JSON, beyond what
// the parser can safely be given, or not an object. Only "language" is read, so a long integer
// under another key is kept exactly as written, for the rewrite.
juce::var readUiSettings(const juce::File& file)
{
    juce::var parsed;
    if (readJsonFile(file, LongIntegers::keepAsWritten, parsed) != JsonFileRead::parsed)
        return {};
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}
} // namespace

juce::File uiSettingsFile()
{
    // JUCE 7 resolves the settings folder to ~/.config without looking at $XDG_CONFIG_HOME; the
    // variable wins when it holds an absolute path, as the XDG rules ask.
    auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    if (configHome.startsWithChar('/'))
        folder = juce::File(configHome);
    return folder.getChildFile("KORVEX Tonemarch/Torvale Guitar/ui-settings.json");
}

juce::String uiLanguageCode(UiLanguage language)
{
    switch (language)
    {
        case UiLanguage::SimplifiedChinese:
            return "zh-CN";
        case UiLanguage::Japanese:
            return "ja";
        case UiLanguage::English:
            break;
    }
    return "en";
}

UiLanguage readUiLanguage()
{
    const auto code = readUiSettings(uiSettingsFile())["language"].toString();
    if (code == "zh-CN")
        return UiLanguage::SimplifiedChinese;
    if (code == "ja")
        return UiLanguage::Japanese;
    return UiLanguage::English;
}

void saveUiLanguage(UiLanguage language, UiLanguage& languageInForce, const std::function<void(UiLanguage)>& relabel)
{
    languageInForce = language;

    const auto file = uiSettingsFile();
    if (file.getParentDirectory().createDirectory().wasOk())
    {
        auto settings = readUiSettings(file);
        if (settings.getDynamicObject() == nullptr)
            settings = juce::var(new juce::DynamicObject());
        // An existing "language" keeps its place among the other keys; a new one goes last.
        settings.getDynamicObject()->setProperty("language", uiLanguageCode(language));

        if (!writeFileSafely(file, juce::JSON::toString(settings)))
            std::cerr << "Torvale Guitar: could not save UI language preference\n" << std::flush;
    }

    if (relabel)
        relabel(language);
}
} // namespace tg::ui
