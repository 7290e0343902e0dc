/*
 * Redirects the settings location through the process environment and puts the old values back on
 * destruction. The environment is shared by the whole process, so overlapping instances must end
 * in reverse order of creation. Tests plant or inspect the settings file through the read and
 * write helpers.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for one test.
class ScopedSettingsHome
{
public:
    ScopedSettingsHome()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("tvg-ui-settings-" + juce::String(getpid()), {}, false))
    {
        root.createDirectory();
        // Both values must be saved before the first setenv below, or the destructor would restore
        // the temporary paths.
        remember("HOME");
        remember("XDG_CONFIG_HOME");
        setenv("HOME", root.getChildFile("home").getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", root.getChildFile("config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedSettingsHome()
    {
        // A variable that was unset before is unset again, not left as an empty string.
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        root.deleteRecursively();
    }

    juce::File settingsFolder() const { return root.getChildFile("config/KORVEX Tonemarch/Torvale Guitar"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile("ui-settings.json"); }

    void write(const std::string& bytes) const
    {
        settingsFolder().createDirectory();
        settingsFile().replaceWithData(bytes.data(), bytes.size());
    }

    std::string read() const
    {
        // A missing file leaves the block empty, so it reads the same as an empty file.
        juce::MemoryBlock block;
        settingsFile().loadFileAsData(block);
        return block.toString().toStdString();
    }

    const juce::File root;

private:
    void remember(const char* name)
    {
        const char* value = std::getenv(name);
        // Copies the text, since a later setenv may invalidate the pointer from getenv.
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
