#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// The test program's home: HOME and the XDG folders point into a fresh temporary folder, set
// before JUCE or GTK first reads them, and removed when the program ends. Settings files, font
// caches and the dconf cache a GTK look-up writes all land there instead of the user's home.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tvg-test-home-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        set("HOME", "home");
        set("XDG_CONFIG_HOME", "config");
        set("XDG_CACHE_HOME", "cache");
        set("XDG_DATA_HOME", "data");
        set("XDG_STATE_HOME", "state");
        set("XDG_RUNTIME_DIR", "runtime");
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    void set(const char* name, const char* folder)
    {
        const auto path = root / folder;
        std::error_code ignored;
        std::filesystem::create_directory(path, ignored);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        setenv(name, path.c_str(), 1);
    }

    std::filesystem::path root;
};
} // namespace

// JUCE's message manager must exist before a processor or editor is built; it works headless.
int main(int argc, char** argv)
{
    const TemporaryHome home;
    ::testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
