#include "ui/language/UiSettings.h"

#include "ui/files/GuardedJson.h"
#include "ui/files/SafeFileWrite.h"

#include <unistd.h>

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

// Keeps the file's bytes beside it, under the next free name of "ui-settings.json.bak" and its
// numbered forms: a second name for the same bytes where the file system allows one (instant at
// any size), else a copy. The backup, or none when neither could be made.
juce::File keepBeside(const juce::File& file)
{
    const auto backup = file.getSiblingFile(file.getFileName() + ".bak").getNonexistentSibling();
    if (link(file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) == 0 || file.copyFileTo(backup))
        return backup;
    return {};
}

// Stores the language, keeping every other key. A file that does not read as an object (not
// JSON, beyond the reader's limits, larger than it reads) is replaced, but kept beside first, so
// nothing another tool or a later version wrote there is lost. False, with the file as it was,
// when the write fails or when the new text is one the reader would refuse: rewritten with
// indentation and escapes a file near the size limit outgrows it, and the new key can take a
// file past the member or value limit.
bool storeUiLanguage(const juce::File& file, UiLanguage language)
{
    auto settings = readUiSettings(file);
    const bool replacing = settings.getDynamicObject() == nullptr;
    if (replacing)
        settings = juce::var(new juce::DynamicObject());
    // An existing "language" keeps its place among the other keys; a new one goes last.
    settings.getDynamicObject()->setProperty("language", uiLanguageCode(language));
    const auto text = juce::JSON::toString(settings);
    if (!isWithinJsonLimits(text, LongIntegers::keepAsWritten))
        return false;

    juce::File backup;
    if (replacing && file.existsAsFile() && file.getSize() > 0)
    {
        backup = keepBeside(file);
        if (backup == juce::File())
            return false;
    }
    if (writeFileSafely(file, text))
        return true;
    if (backup != juce::File())
        backup.deleteFile();
    return false;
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
    if (file.getParentDirectory().createDirectory().wasOk() && !storeUiLanguage(file, language))
        std::cerr << "Torvale Guitar: could not save UI language preference\n" << std::flush;

    if (relabel)
        relabel(language);
}
} // namespace tg::ui
