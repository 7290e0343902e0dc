/*
 * Checks how the UI language is read from and saved to a JSON settings file, using real files in a
 * scoped home folder. Most tests walk a table of rows: each row gets a fresh home, puts its bytes
 * in place, reads or saves, and compares the resulting bytes and the language read back. Saves go
 * through one helper that gathers the language in force, the callback's calls and the text on
 * stderr. For saves that must fail, a guard object makes the settings folder refuse new data and
 * undoes that when it is destroyed; its readiness has to be checked before it is used.
 */
#include "harness/ScopedFifo.h"
#include "harness/ScopedSettingsHome.h"
#include "harness/SettingsJsonTexts.h"
#include "harness/StderrCapture.h"
#include "ui/files/SafeFileWrite.h"
#include "ui/language/UiSettings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace
{
using tg::ui::UiLanguage;

// Compared with the whole captured text, so the newline counts and a second message would fail the
// test too.
const std::string failureLine = "Torvale Guitar: could not save UI language preference\n";

// `inForce` starts as English, so after saving English it cannot show whether the save set it;
// `relabelled` can, because it starts empty.
struct SaveResult
{
    UiLanguage inForce = UiLanguage::English;
    std::vector<UiLanguage> relabelled;
    std::string stderrText;
};

// The capture is opened just before the call and finished just after it, so `stderrText` holds
// what was printed in between. The callback appends instead of overwriting, so comparing
// `relabelled` with a one-element vector also proves that it ran exactly once.
SaveResult save(UiLanguage language)
{
    SaveResult result;
    StderrCapture capture;
    tg::ui::saveUiLanguage(language, result.inForce, [&](UiLanguage l) { result.relabelled.push_back(l); });
    result.stderrText = capture.finish();
    return result;
}

// The brackets are never closed, so this is both far too deep and not valid JSON.
std::string deepBrackets() { return std::string(100000, '['); }
} // namespace

// The environment changes between the two checks, so the path has to be worked out again on each
// call; one remembered from the first call would fail the second check.
TEST(UiSettings, FileLivesUnderTheConfigFolder)
{
    ScopedSettingsHome home;
    EXPECT_EQ(tg::ui::uiSettingsFile(), home.settingsFile());

    // Without XDG_CONFIG_HOME the folder is ~/.config.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(tg::ui::uiSettingsFile(),
              home.root.getChildFile("home/.config/KORVEX Tonemarch/Torvale Guitar/ui-settings.json"));
}

TEST(UiSettings, ReadsOnlyAnExactCodeAndStartsInEnglishOnAnythingElse)
{
    struct Row
    {
        const char* name;
        // `nullopt` leaves the file out altogether, while an empty string creates a file of zero
        // bytes.
        std::optional<std::string> content;
        UiLanguage expected;
    };
    // Apart from its size this is valid JSON that would read as Japanese. The spaces alone fill 16
    // MiB and the 18 other characters take it over.
    const std::string tooLarge = "{\"language\": \"ja\"" + std::string(16 * 1024 * 1024, ' ') + "}";
    // The depth includes the outer object, hence the `depth - 1`: `nested(64)` is one object
    // around 63 arrays, `nested(65)` one around 64. The language stands before the deep part, so
    // expecting English for 65 means the whole text is judged, not just the part up to the key.
    const auto nested = [](int depth) {
        return "{\"language\": \"ja\", \"deep\": " + std::string(static_cast<size_t>(depth - 1), '[')
               + std::string(static_cast<size_t>(depth - 1), ']') + "}";
    };
    // clang-format off
    const Row rows[] = {
        { "missing file", std::nullopt, UiLanguage::English },
        { "Chinese", "{\"language\": \"zh-CN\"}", UiLanguage::SimplifiedChinese },
        { "Japanese among other keys", "{\"theme\": \"dark\", \"language\": \"ja\"}", UiLanguage::Japanese },
        { "English", "{\"language\": \"en\"}", UiLanguage::English },
        { "code in other case", "{\"language\": \"ZH-cn\"}", UiLanguage::English },
        { "upper-case ja", "{\"language\": \"JA\"}", UiLanguage::English },
        { "another language", "{\"language\": \"de\"}", UiLanguage::English },
        { "a number", "{\"language\": 2}", UiLanguage::English },
        { "an array", "[\"ja\"]", UiLanguage::English },
        { "not JSON", "language=ja", UiLanguage::English },
        { "empty file", "", UiLanguage::English },
        { "brackets inside a text", "{\"note\": \"[{ not nested }]\", \"language\": \"ja\"}", UiLanguage::Japanese },
        { "nested as deep as a preset may", nested(64), UiLanguage::Japanese },
        { "nested one deeper", nested(65), UiLanguage::English },
        { "100,000 nested brackets", deepBrackets(), UiLanguage::English },
        { "brackets behind a double quote in a single-quoted text", "{'a': '\"', 'b': " + deepBrackets() + "}",
          UiLanguage::English },
        { "4,096 members", settings_json::members(4096, "ja"), UiLanguage::Japanese },
        { "4,097 members", settings_json::members(4097, "ja"), UiLanguage::English },
        { "16,384 values", settings_json::values(16384, "ja"), UiLanguage::Japanese },
        { "16,385 values", settings_json::values(16385, "ja"), UiLanguage::English },
        { "larger than 16 MiB", tooLarge, UiLanguage::English },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new home for each row keeps one row's file from being read by the next.
        ScopedSettingsHome home;
        if (row.content)
            home.write(*row.content);
        EXPECT_EQ(tg::ui::readUiLanguage(), row.expected);
    }
}

TEST(UiSettings, SaveWritesTheLanguageAndKeepsOtherKeysInOrder)
{
    struct Row
    {
        const char* name;
        std::optional<std::string> before;
        UiLanguage language;
        std::string after;
        bool keptBeside; // the file it replaced is kept as "ui-settings.json.bak"
    };
    // The complete file when nothing of the old content can be carried over: CRLF between lines
    // and none after the last brace.
    const std::string onlyJapanese = "{\r\n  \"language\": \"ja\"\r\n}";
    // clang-format off
    const Row rows[] = {
        { "new file", std::nullopt, UiLanguage::SimplifiedChinese, "{\r\n  \"language\": \"zh-CN\"\r\n}", false },
        { "language keeps its place", "{\"theme\": \"dark\", \"language\": \"en\", \"scale\": 2}", UiLanguage::Japanese,
          "{\r\n  \"theme\": \"dark\",\r\n  \"language\": \"ja\",\r\n  \"scale\": 2\r\n}", false },
        { "new key goes last", "{\"theme\": \"dark\"}", UiLanguage::English,
          "{\r\n  \"theme\": \"dark\",\r\n  \"language\": \"en\"\r\n}", false },
        { "empty file replaced", "", UiLanguage::Japanese, onlyJapanese, false },
        { "array replaced", "[\"ja\"]", UiLanguage::Japanese, onlyJapanese, true },
        { "not JSON replaced", "language=ja", UiLanguage::Japanese, onlyJapanese, true },
        { "nested brackets replaced", deepBrackets(), UiLanguage::Japanese, onlyJapanese, true },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedSettingsHome home;
        if (row.before)
            home.write(*row.before);

        const auto result = save(row.language);
        EXPECT_EQ(home.read(), row.after);
        EXPECT_EQ(result.inForce, row.language);
        EXPECT_EQ(result.relabelled, std::vector<UiLanguage> { row.language });
        EXPECT_EQ(result.stderrText, "");
        EXPECT_EQ(tg::ui::readUiLanguage(), row.language);
        const auto backup = home.settingsFolder().getChildFile("ui-settings.json.bak");
        // Content that could not be understood is kept beside the new file. The empty file is
        // replaced as well, but has nothing worth a backup, so its row expects none.
        EXPECT_EQ(backup.existsAsFile(), row.keptBeside);
        if (row.keptBeside)
            EXPECT_EQ(backup.loadFileAsString().toStdString(), *row.before);
        // Counts every entry in the folder, so a leftover under whatever name is noticed: one for
        // the settings file, two with its backup.
        EXPECT_EQ(home.settingsFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"),
                  row.keptBeside ? 2 : 1)
            << "no temporary file left behind";
    }
}

// What a tool, a hand edit or a later version may leave in the file: the language is read from
// it, and a language change keeps every other key as it stands.
TEST(UiSettings, OtherKeysOfAnyShapeSurviveALanguageChange)
{
    struct Row
    {
        const char* name;
        std::string before;
        UiLanguage read;
        // Written without line ends, which the loop below adds. The expected lines also fix what
        // is normalised: the byte-order mark goes, and so does the space in `-
        // 98765432109876543210.5e3`, while the digits stay as written. Passing the 21-digit id
        // through a double would lose some of them.
        std::vector<std::string> after; // the lines of the rewritten file
    };
    // One text of 3 MiB, well below the 16 MiB at which the reader gives up, so it has to survive
    // the rewrite in full.
    const std::string history(3 * 1024 * 1024, 'h');
    // clang-format off
    const Row rows[] = {
        { "nested object and array", R"({"window": {"width": 900, "tabs": [1, 2]}, "language": "ja"})", UiLanguage::Japanese,
          { "{", R"(  "window": {)", R"(    "width": 900,)", R"(    "tabs": [)", "      1,", "      2", "    ]", "  },",
            R"(  "language": "zh-CN")", "}" } },
        { "UTF-8 byte-order mark", "\xef\xbb\xbf" R"({"theme": "dark", "language": "ja"})", UiLanguage::Japanese,
          { "{", R"(  "theme": "dark",)", R"(  "language": "zh-CN")", "}" } },
        { "integers beyond 64 bits", R"({"id": 123456789012345678901, "range": [- 98765432109876543210.5e3, 7], "language": "ja"})",
          UiLanguage::Japanese,
          { "{", R"(  "id": 123456789012345678901,)", R"(  "range": [)", "    -98765432109876543210.5e3,", "    7", "  ],",
            R"(  "language": "zh-CN")", "}" } },
        { "a language too long to be a code", R"({"language": 123456789012345678901, "theme": "dark"})", UiLanguage::English,
          { "{", R"(  "language": "zh-CN",)", R"(  "theme": "dark")", "}" } },
        { "3 MiB", R"({"history": ")" + history + R"(", "language": "ja"})", UiLanguage::Japanese,
          { "{", R"(  "history": ")" + history + R"(",)", R"(  "language": "zh-CN")", "}" } },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedSettingsHome home;
        home.write(row.before);
        EXPECT_EQ(tg::ui::readUiLanguage(), row.read);

        const auto result = save(UiLanguage::SimplifiedChinese);
        // CRLF goes in front of every line but the first, so "{" and "}" would become "{\r\n}"
        // with nothing after the brace.
        std::string after;
        for (const auto& line : row.after)
            after += (after.empty() ? "" : "\r\n") + line;
        EXPECT_EQ(home.read(), after);
        EXPECT_EQ(result.stderrText, "");
        EXPECT_EQ(tg::ui::readUiLanguage(), UiLanguage::SimplifiedChinese);
    }
}

TEST(UiSettings, AFifoInPlaceOfTheFileIsNeitherWaitedForNorKept)
{
    ScopedSettingsHome home;
    // The FIFO is made inside this folder, so the folder has to exist first.
    home.settingsFolder().createDirectory();
    ScopedFifo fifo(home.settingsFile());
    ASSERT_TRUE(fifo.made);

    // Opening a FIFO for reading normally blocks until someone opens it for writing. An empty
    // result means the call was still waiting, so it is asserted before the value is used.
    const auto read = fifo.readWithoutAWriter([] { return tg::ui::readUiLanguage(); });
    ASSERT_TRUE(read.has_value()) << "the read waited for a writer";
    EXPECT_EQ(*read, UiLanguage::English);
    const auto saved = fifo.readWithoutAWriter([] { return save(UiLanguage::Japanese); });
    ASSERT_TRUE(saved.has_value()) << "the save waited for a writer";
    EXPECT_EQ(saved->stderrText, "");
    // The name now gives ordinary file content with the language as its single key, as the FIFO
    // had no other keys to offer.
    EXPECT_EQ(home.read(), "{\r\n  \"language\": \"ja\"\r\n}");
}

TEST(UiSettings, FolderThatCannotBeCreatedStillChangesTheLanguageQuietly)
{
    ScopedSettingsHome home;
    // A plain file takes the name the folder needs, so creating the folder fails, even for root.
    const auto blocker = home.root.getChildFile("config");
    blocker.replaceWithText("a file where the folder should be");

    const auto result = save(UiLanguage::Japanese);
    EXPECT_EQ(result.inForce, UiLanguage::Japanese);
    EXPECT_EQ(result.relabelled, std::vector<UiLanguage> { UiLanguage::Japanese });
    // Unlike a failed write into an existing folder, which prints `failureLine`, a folder that
    // cannot be created is passed over in silence.
    EXPECT_EQ(result.stderrText, "");
    EXPECT_TRUE(blocker.existsAsFile());
}

namespace
{
// The ways a save can fail on a user's machine. Each arranges for the settings folder to refuse
// the new file; a way this machine cannot arrange is skipped.
enum class WriteFailure
{
    FileSizeLimit,
    FullFileSystem,
    ReadOnlyFolder
};

// Mounts happen in a mount namespace of this process alone, so they vanish with it.
bool enterPrivateMountNamespace()
{
    // Being static, this is tried once and every later call gets the same answer. The order
    // matters: marking the mounts private is attempted only after `unshare` succeeds, otherwise it
    // would change them for the whole machine. Without the privilege for `unshare` the result is
    // false and the rows that need a mount are skipped.
    static const bool entered =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

// Never mounts outside the private namespace. A new tmpfs is empty and hides what the folder held
// before, so the old settings file has to be written after this call.
bool mountTmpfs(const juce::File& folder, const char* options)
{
    return enterPrivateMountNamespace()
           && mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
}

// The constructor writes the old file while that is still possible and then sets up the failure.
// Declare it after the home it works in, so that it is destroyed first and the folder is writable
// again by the time the home goes.
class FailingWrite
{
public:
    FailingWrite(WriteFailure failure, const ScopedSettingsHome& home, const std::string& oldBytes)
        : kind(failure)
        , folder(home.settingsFolder())
    {
        folder.createDirectory();
        switch (kind)
        {
            case WriteFailure::FileSizeLimit:
                home.write(oldBytes);
                ready = true;
                break;
            case WriteFailure::FullFileSystem:
                // Returning here leaves `ready` and `mounted` false, so the test skips the row and
                // the destructor has nothing to unmount.
                if (!mountTmpfs(folder, "size=16k"))
                    return;
                mounted = true;
                // The old file must go in before the filler, which takes all the room that is
                // left.
                home.write(oldBytes);
                fillUp(folder.getChildFile("filler"));
                ready = true;
                break;
            case WriteFailure::ReadOnlyFolder:
                if (geteuid() != 0)
                {
                    home.write(oldBytes);
                    ready = folder.setReadOnly(true);
                    break;
                }
                // Permission bits do not stop root; a read-only mount does.
                if (!mountTmpfs(folder, "size=64k"))
                    return;
                mounted = true;
                home.write(oldBytes);
                // A remount replaces the mount's flags, so `MS_NOSUID` and `MS_NODEV` are repeated
                // beside the new `MS_RDONLY`.
                ready = mount(nullptr, folder.getFullPathName().toRawUTF8(), nullptr,
                              MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
                        == 0;
                break;
        }
    }

    // Runs `save` with the failure in force.
    template <typename Save>
    auto during(Save&& saveNow)
    {
        // The other two failures last from constructor to destructor. The size limit covers the
        // whole process, so it is in force just for this call.
        if (kind != WriteFailure::FileSizeLimit)
            return saveNow();
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        // Sixteen bytes is less than either the rewritten settings or the 6,000-byte block needs.
        // Only the soft limit is lowered, since an unprivileged process could not raise the hard
        // one again.
        tiny.rlim_cur = 16;
        // Going over the limit raises SIGXFSZ, which ends the process by default. It must be
        // ignored before the limit drops, so that the write returns an error instead, and the old
        // handler comes back only after the limit is restored.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tiny);
        auto result = saveNow();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        return result;
    }

    ~FailingWrite()
    {
        if (mounted)
            umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        else if (kind == WriteFailure::ReadOnlyFolder)
            folder.setReadOnly(false);
    }

    bool ready = false;

private:
    static void fillUp(const juce::File& filler)
    {
        juce::FileOutputStream stream(filler);
        const std::vector<char> block(4096, 'x');
        // Flushing after each block brings the error to light as soon as the space runs out. The
        // cap of 64 blocks, 256 KiB against a 16 KiB mount, ends the loop even if no error comes.
        for (int i = 0; i < 64 && stream.getStatus().wasOk(); ++i)
        {
            stream.write(block.data(), block.size());
            stream.flush();
        }
    }

    WriteFailure kind;
    juce::File folder;
    bool mounted = false;
};

std::vector<juce::String> childNames(const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& child :
         folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.push_back(child.getFileName());
    // Directory listings have no fixed order, so two of them can be compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(UiSettings, FailedWriteLeavesTheOldFileByteForByte)
{
    struct Row
    {
        const char* name;
        WriteFailure failure;
    };
    const Row rows[] = {
        { "file size limit", WriteFailure::FileSizeLimit },
        { "full file system", WriteFailure::FullFileSystem },
        { "read-only folder", WriteFailure::ReadOnlyFolder },
    };
    // Laid out differently from what a save writes, so even a rewrite with the same keys and
    // values would show up.
    const std::string oldBytes = "{\"theme\": \"dark\",\r\n\"language\": \"ja\"}";
    std::string skipped;
    int ran = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedSettingsHome home;
        FailingWrite failing(row.failure, home, oldBytes);
        if (!failing.ready)
        {
            skipped += std::string(skipped.empty() ? "" : ", ") + row.name;
            continue;
        }
        ++ran;
        // Taken after the failure is set up, so the filler file is in both lists and does not
        // count as a leftover.
        const auto namesBefore = childNames(home.settingsFolder());

        const auto result = failing.during([] { return save(UiLanguage::SimplifiedChinese); });
        EXPECT_EQ(home.read(), oldBytes);
        EXPECT_EQ(result.stderrText, failureLine);
        // A failed write costs only the stored preference: the running program still switches and
        // relabels once, while the file goes on saying Japanese.
        EXPECT_EQ(result.inForce, UiLanguage::SimplifiedChinese);
        EXPECT_EQ(result.relabelled, std::vector<UiLanguage> { UiLanguage::SimplifiedChinese });
        EXPECT_EQ(childNames(home.settingsFolder()), namesBefore) << "no temporary file left behind";
        EXPECT_EQ(tg::ui::readUiLanguage(), UiLanguage::Japanese);

        // The helper itself reports the failure of a larger write, a write the old code took as done.
        const std::string large(6000, 'y');
        EXPECT_FALSE(
            failing.during([&] { return tg::ui::writeFileSafely(home.settingsFile(), large.data(), large.size()); }));
        EXPECT_EQ(home.read(), oldBytes);
    }
    if (ran == 0)
        GTEST_SKIP() << "this machine cannot arrange: " << skipped;
    if (!skipped.empty())
        std::cout << "[   NOTE   ] this machine cannot arrange: " << skipped << "\n";
}
