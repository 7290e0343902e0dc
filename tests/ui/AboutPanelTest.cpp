#include "AboutTestSupport.h"

#include "editor/EditorDriver.h"
#include "editor/ReferenceImage.h"
#include "editor/RenderProbe.h"
#include "editor/look/Style.h"
#include "harness/ScopedSettingsHome.h"
#include "harness/SettingsJsonTexts.h"
#include "harness/StderrCapture.h"
#include "ui/about/AboutBuildInfo.h"
#include "ui/about/AboutLinks.h"
#include "ui/about/AboutPanel.h"
#include "ui/language/UiSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace
{
using tg::ui::AboutPanel;
using tg::ui::UiLanguage;

// The page held in a window and played through it, opened as the editor opens it (shown, then
// given the keyboard focus). At the design size, so window pixels are design units, unless
// `scale` says otherwise.
struct AboutPage
{
    explicit AboutPage(float scale = 1.0f)
    {
        panel.setBounds(0, 0, juce::roundToInt(1000 * scale), juce::roundToInt(660 * scale));
        panel.setBuildTexts(tg::ui::aboutVersionText(), tg::ui::aboutBuildText(),
                            tg::ui::aboutPlatformText(juce::AudioProcessor::wrapperType_Standalone));
        panel.onClose = [this] { ++closes; };
        panel.setVisible(true);
        panel.refreshLanguage();
        window = std::make_unique<editor_driver::Window>(panel);
        panel.grabKeyboardFocus();
    }

    void reopen()
    {
        panel.resetForOpening();
        panel.setVisible(true);
        panel.grabKeyboardFocus();
    }

    AboutPanel::Impl& impl() { return panel.getImpl(); }
    bool secretShown() { return static_cast<bool>(panel.getProperties()["tgAboutSecretVisible"]); }
    juce::Point<float> versionCentre() { return impl().versionElementBounds().getCentre(); }
    juce::Component& find(const juce::String& id) { return *about_test::findById(panel, id); }

    tg::ui::Style style;
    AboutPanel panel { style };
    int closes = 0;
    std::unique_ptr<editor_driver::Window> window;
};

const juce::String versionUtf8 = JucePlugin_VersionString;
} // namespace

TEST(AboutPanel, BuildsHiddenWithItsIdsAndChildren)
{
    tg::ui::Style style;
    AboutPanel panel(style);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.getComponentID(), "tg-about-panel");
    EXPECT_EQ(panel.getName(), "About Torvale Guitar");
    EXPECT_TRUE(panel.isOpaque());
    EXPECT_TRUE(panel.getWantsKeyboardFocus());
    EXPECT_FALSE(static_cast<bool>(panel.getProperties()["tgAboutSecretVisible"]));

    panel.setBounds(0, 0, 1500, 990);
    auto* selector = about_test::findById(panel, "tg-language-0")->getParentComponent();
    auto* close = about_test::findById(panel, "tg-close-about");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(selector->getBounds(), juce::Rectangle<int>(1206, 26, 174, 38));
    EXPECT_EQ(close->getBounds(), juce::Rectangle<int>(1401, 0, 99, 87));
    EXPECT_EQ(close->getName(), "Close About");
}

TEST(AboutPanel, BuildLinesComeFromTheBuild)
{
    EXPECT_EQ(tg::ui::aboutVersionText(), versionUtf8);
    EXPECT_TRUE(std::regex_match(tg::ui::aboutBuildText().toStdString(),
                                 std::regex("[A-Z][a-z]{2} [ 123][0-9] [0-9]{4}  [0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << tg::ui::aboutBuildText();

    const struct
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* platform;
    } rows[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "Linux / Standalone" },
        { juce::AudioProcessor::wrapperType_VST3, "Linux / VST3" },
        { juce::AudioProcessor::wrapperType_LV2, "Linux / LV2" },
        { juce::AudioProcessor::wrapperType_Undefined, "Linux / Undefined" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(tg::ui::aboutPlatformText(row.wrapper), row.platform);
}

// What each element shows in each language: the build lines stay English, Chinese prefers the
// layout's own Chinese text, the dedication shows its Chinese text everywhere.
TEST(AboutPanel, ElementTextsFollowTheirPrecedence)
{
    AboutPage page;
    const struct
    {
        UiLanguage language;
        const char* id;
        juce::String expected;
        // clang-format off
    } rows[] = {
        { UiLanguage::English, "version", "Version  " + versionUtf8 },
        { UiLanguage::SimplifiedChinese, "version", juce::String::fromUTF8("\xe7\x89\x88\xe6\x9c\xac  ") + versionUtf8 },
        { UiLanguage::Japanese, "version",
          juce::String::fromUTF8("\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3  ") + versionUtf8 },
        { UiLanguage::SimplifiedChinese, "buildLabel", "Build" },
        { UiLanguage::Japanese, "buildLabel", "Build" },
        { UiLanguage::Japanese, "buildValue", tg::ui::aboutBuildText() },
        { UiLanguage::SimplifiedChinese, "platform", "Linux / Standalone" },
        { UiLanguage::Japanese, "title",
          juce::String::fromUTF8("\xe3\x81\x93\xe3\x81\xae\xe3\x83\x97\xe3\x83\xa9\xe3\x82\xb0\xe3\x82\xa4\xe3\x83\xb3"
                                 "\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6") },
        { UiLanguage::SimplifiedChinese, "title", juce::String::fromUTF8("\xe5\x85\xb3\xe4\xba\x8e") },
        { UiLanguage::Japanese, "noticeHeading",
          juce::String::fromUTF8("\xe3\x82\xaf\xe3\x83\xac\xe3\x82\xb8\xe3\x83\x83\xe3\x83\x88") },
        { UiLanguage::English, "aboutSecret", "For Ada and Tomas, who listened first." },
        { UiLanguage::Japanese, "aboutSecret", "For Ada and Tomas, who listened first." },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.id) + " " + juce::String(static_cast<int>(row.language)));
        page.style.language = row.language;
        EXPECT_EQ(page.impl().shownText(about_test::layoutElement(page.impl().layout, row.id)), row.expected);
    }

    // Without "zhText", Chinese falls through to the translations, the key and the literal text.
    const auto keyOnly = about_test::parseElement(R"({"id": "x", "key": "Version", "text": "literal"})");
    EXPECT_EQ(page.impl().elementText(keyOnly, UiLanguage::SimplifiedChinese),
              juce::String::fromUTF8("\xe7\x89\x88\xe6\x9c\xac"));
    EXPECT_EQ(page.impl().elementText(about_test::parseElement(R"({"text": "literal"})"), UiLanguage::Japanese),
              "literal");
    EXPECT_EQ(page.impl().elementText(about_test::parseElement(R"({"zhText": "", "key": "Version"})"),
                                      UiLanguage::SimplifiedChinese),
              "");
}

TEST(AboutPanel, ColoursReadSixOrEightHexDigits)
{
    const struct
    {
        const char* json;
        juce::uint32 argb;
    } rows[] = {
        { R"({"color": "#eff1f3"})", 0xffeff1f3 },
        { R"({"color": "#80ff0000"})", 0x80ff0000 },
        { R"({"color": "##3b4149"})", 0xff3b4149 },
        { R"({})", 0x000000ff },
    };
    for (const auto& row : rows)
        EXPECT_EQ(tg::ui::aboutElementColour(about_test::parseElement(row.json)).getARGB(), row.argb) << row.json;
}

// Six clicks on the version text show nothing, the seventh shows the dedication; closing and
// opening again hides it and counts from zero.
TEST(AboutPanel, SeventhVersionClickRevealsTheDedication)
{
    AboutPage page;
    const auto dedicationArea = juce::Rectangle<int>(64, 280, 292, 18);
    const auto ink = [&] {
        return render_probe::countInk(render_probe::snapshot(page.panel), juce::Colour(0xff242831), dedicationArea);
    };
    EXPECT_EQ(ink(), 0);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        for (int click = 1; click <= 6; ++click)
            EXPECT_EQ(page.window->click(page.versionCentre()), &page.panel);
        EXPECT_FALSE(page.secretShown());
        EXPECT_EQ(page.impl().versionClickCount, 6);

        page.window->click(page.versionCentre());
        EXPECT_TRUE(page.secretShown());
        EXPECT_GT(ink(), 50);

        page.window->click(page.versionCentre());
        EXPECT_TRUE(page.secretShown()) << "stays until the page closes";

        // A drag, a right click or a release off the text does not count.
        const auto count = page.impl().versionClickCount;
        page.window->drag(page.versionCentre(), page.versionCentre() + juce::Point<float>(7, 0));
        page.window->click(page.versionCentre(), editor_driver::rightButton);
        page.window->drag(page.versionCentre(), { 500, 640 });
        EXPECT_EQ(page.impl().versionClickCount, count);

        page.window->escape();
        EXPECT_FALSE(page.panel.isVisible());
        EXPECT_FALSE(page.secretShown());
        page.reopen();
        EXPECT_EQ(page.impl().versionClickCount, 0);
    }
}

// Escape closes unless a modifier is held; the close area closes on a click, not on a drag of 6
// units or more, nor when the pointer left the page during the press. JUCE itself reports a move
// of 4 screen pixels as a drag; at half size 6 units are 3 pixels, so the page's own rule shows.
TEST(AboutPanel, EscapeAndCloseAreaClose)
{
    const struct
    {
        juce::ModifierKeys mods;
        bool handled;
    } keys[] = {
        { {}, true },
        { juce::ModifierKeys::shiftModifier, false },
        { juce::ModifierKeys::ctrlModifier, false },
        { juce::ModifierKeys::altModifier, false },
    };
    for (const auto& row : keys)
    {
        AboutPage page;
        SCOPED_TRACE(row.mods.getRawFlags());
        page.window->key(juce::KeyPress(juce::KeyPress::escapeKey, row.mods, 0));
        EXPECT_EQ(page.closes, row.handled ? 1 : 0);
        EXPECT_EQ(page.panel.isVisible(), !row.handled);
    }
    {
        AboutPage page;
        page.window->pressReturn();
        EXPECT_EQ(page.closes, 0);
        EXPECT_TRUE(page.panel.isVisible());
    }

    const struct
    {
        float moveX;
        float moveY;
        bool closes;
    } presses[] = {
        { 0, 0, true }, { 5, 0, true }, { 3, 4, true }, { 6, 0, false }, { 0, 6, false }, { 40, 0, false }
    };
    for (const auto& row : presses)
    {
        SCOPED_TRACE(juce::String(row.moveX) + ", " + juce::String(row.moveY));
        AboutPage page(0.5f);
        const juce::Point<float> start(60, 10);
        page.window->drag(start, start + juce::Point<float>(row.moveX, row.moveY) * 0.5f);
        EXPECT_EQ(page.closes, row.closes ? 1 : 0);
        EXPECT_EQ(page.panel.isVisible(), !row.closes);
    }

    AboutPage page;
    const juce::Point<float> start(120, 20);
    page.window->press(start);
    page.window->move({ 120, -5 });
    page.window->move(start);
    page.window->release();
    EXPECT_EQ(page.closes, 0) << "left the page and came back during the press";
    page.window->drag({ 300, 20 }, start);
    EXPECT_EQ(page.closes, 0) << "pressed outside the close area";

    auto& closeButton = page.find("tg-close-about");
    EXPECT_EQ(page.window->clickOn(closeButton), &closeButton);
    EXPECT_EQ(page.closes, 1);
    EXPECT_FALSE(page.panel.isVisible());
}

// A click on a link opens it through the launcher; a drag, a release elsewhere, a click on the
// version text (even over a link) and a demonstration link open nothing.
TEST(AboutPanel, OnlyCleanClicksOnAllowedLinksOpen)
{
    AboutPage page;
    about_test::RecordedLaunches launches;

    const auto supportArea = [&] {
        for (const auto& paragraph : page.impl().paragraphs)
            if (paragraph.id == "use")
                return paragraph.linkAreas.at(0).area;
        return juce::Rectangle<float>();
    }();
    ASSERT_FALSE(supportArea.isEmpty());
    const auto onLink = supportArea.getCentre();
    const juce::String supportUrl = "https://korvex-tonemarch.example.com/support/torvale-guitar";

    page.window->move(onLink);
    EXPECT_EQ(page.impl().hoverLink, supportUrl);
    EXPECT_EQ(page.panel.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    page.window->click(onLink);
    EXPECT_EQ(launches.opened, juce::StringArray(supportUrl));

    page.window->drag(onLink, onLink + juce::Point<float>(0, 6));
    page.window->drag(onLink, { 500, 640 });
    page.window->click({ 700, 420 }); // paragraph text, no link
    EXPECT_EQ(launches.opened.size(), 1);

    page.window->click({ 200, 560 }); // the maker's logo
    EXPECT_EQ(launches.opened[1], "https://korvex-tonemarch.example.com/");

    // A logo with an address off the list, and one over the version text.
    auto* elements = page.impl().layout["elements"].getArray();
    elements->add(about_test::parseElement(
        R"({"kind": "logo", "x": 600, "y": 600, "width": 50, "height": 50, "url": "https://korvex-tonemarch.example.com"})"));
    elements->add(about_test::parseElement(
        R"({"kind": "logo", "x": 64, "y": 145, "width": 280, "height": 25, "url": "https://korvex-tonemarch.example.com/"})"));
    page.window->move({ 620, 620 });
    EXPECT_EQ(page.panel.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    page.window->click({ 620, 620 });
    page.window->click(page.versionCentre());
    EXPECT_EQ(launches.opened.size(), 2);

    // A demonstration link is drawn and hovered like a link but never opened.
    elements->add(about_test::parseElement(R"({"id": "demo", "kind": "paragraph", "x": 390, "y": 600, "width": 300,
        "height": 40, "fontSize": 14, "color": "#cbd0d5", "text": "Try the demo.",
        "links": [{"id": "demo", "labels": {"en": "demo"}, "url": "zep:demo"}]})"));
    page.impl().paragraphLanguage = -1;
    page.panel.refreshLanguage();
    const auto demoArea = page.impl().paragraphs.back().linkAreas.at(0).area;
    page.window->move(demoArea.getCentre());
    EXPECT_EQ(page.impl().hoverLink, "zep:demo");
    page.window->click(demoArea.getCentre());
    EXPECT_EQ(launches.opened.size(), 2);
    EXPECT_FALSE(tg::ui::openAboutLink("zep:demo"));
}

// Choosing a language on the page stores it in the settings file, re-labels the page, tells the
// editor, and is the language the next start reads.
TEST(AboutPanel, ChosenLanguageIsSavedAndUsedAtTheNextStart)
{
    ScopedSettingsHome home;
    juce::Array<UiLanguage> reported;
    {
        AboutPage page;
        page.panel.onLanguageChanged = [&](UiLanguage language) { reported.add(language); };
        auto* japanese = dynamic_cast<juce::Button*>(about_test::findById(page.panel, "tg-language-2"));
        ASSERT_NE(japanese, nullptr);
        EXPECT_EQ(page.window->clickOn(*japanese), japanese);

        EXPECT_EQ(reported, juce::Array<UiLanguage>(UiLanguage::Japanese));
        EXPECT_EQ(page.style.language, UiLanguage::Japanese);
        EXPECT_TRUE(japanese->getToggleState());
        EXPECT_FALSE(dynamic_cast<juce::Button*>(about_test::findById(page.panel, "tg-language-0"))->getToggleState());
        EXPECT_EQ(page.impl().paragraphLanguage, static_cast<int>(UiLanguage::Japanese));
        EXPECT_TRUE(home.read().find("\"language\": \"ja\"") != std::string::npos) << home.read();
    }

    tg::ui::Style style;
    style.language = tg::ui::readUiLanguage();
    AboutPanel panel(style);
    panel.refreshLanguage();
    EXPECT_EQ(style.language, UiLanguage::Japanese);
    EXPECT_TRUE(dynamic_cast<juce::Button*>(about_test::findById(panel, "tg-language-2"))->getToggleState());
}

// A settings file the reader refuses (nested too deep, too many members or values, too large)
// starts the editor in English. A language click replaces it, but keeps it beside first, so what
// it held is not lost; an earlier backup stays as it is. A file the reader takes but whose rewrite
// it would refuse is left as it was, and the save reports its failure.
TEST(AboutPanel, LanguageClickNeverLosesASettingsFileNorWritesOneTheReaderRefuses)
{
    const std::string failureLine = "Torvale Guitar: could not save UI language preference\n";
    const std::string onlyJapanese = "{\r\n  \"language\": \"ja\"\r\n}";
    // A note of 5.5 MiB whose guitars (4 bytes each) come back as two six-byte escapes each.
    std::string note;
    for (int i = 0; i < 1400 * 1024; ++i)
        note += "\xf0\x9f\x8e\xb8";

    struct Row
    {
        const char* name;
        std::string before;
        bool keptBeside; // else the file is left as it was and the save fails
        bool earlierBackup = false;
    };
    // clang-format off
    const Row rows[] = {
        { "nested 65 deep", "{\"theme\": \"dark\", \"deep\": " + std::string(64, '[') + std::string(64, ']') + "}", true },
        { "4,097 members", settings_json::members(4097, "zh-CN"), true },
        { "16,385 values", settings_json::values(16385, nullptr), true, true },
        { "larger than 16 MiB", "{\"theme\": \"dark\", \"history\": \"" + std::string(16 * 1024 * 1024, 'h') + "\"}", true },
        { "rewritten larger than 16 MiB", "{\"theme\": \"dark\", \"note\": \"" + note + "\"}", false },
        { "rewritten with 4,097 members", settings_json::members(4096, nullptr), false },
        { "rewritten with 16,385 values", settings_json::values(16384, nullptr), false },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScopedSettingsHome home;
        home.write(row.before);
        const auto folder = home.settingsFolder();
        const auto backup = folder.getChildFile("ui-settings.json.bak");
        const juce::String earlier = "an earlier backup";
        if (row.earlierBackup)
            ASSERT_TRUE(backup.replaceWithText(earlier));
        EXPECT_EQ(tg::ui::readUiLanguage(), UiLanguage::English);

        AboutPage page;
        juce::Array<UiLanguage> reported;
        page.panel.onLanguageChanged = [&](UiLanguage language) { reported.add(language); };
        auto* japanese = dynamic_cast<juce::Button*>(about_test::findById(page.panel, "tg-language-2"));
        ASSERT_NE(japanese, nullptr);
        StderrCapture capture;
        EXPECT_EQ(page.window->clickOn(*japanese), japanese);
        const auto stderrText = capture.finish();

        EXPECT_EQ(reported, juce::Array<UiLanguage>(UiLanguage::Japanese));
        EXPECT_EQ(page.style.language, UiLanguage::Japanese);
        const auto kept = row.earlierBackup ? folder.getChildFile("ui-settings.json(2).bak") : backup;
        if (row.keptBeside)
        {
            EXPECT_EQ(home.read(), onlyJapanese);
            EXPECT_EQ(stderrText, "");
            EXPECT_EQ(tg::ui::readUiLanguage(), UiLanguage::Japanese);
            juce::MemoryBlock keptBytes;
            EXPECT_TRUE(kept.loadFileAsData(keptBytes));
            EXPECT_TRUE(std::string(static_cast<const char*>(keptBytes.getData()), keptBytes.getSize()) == row.before)
                << "the backup differs";
        }
        else
        {
            EXPECT_TRUE(home.read() == row.before) << "the file changed";
            EXPECT_EQ(stderrText, failureLine);
            EXPECT_FALSE(kept.exists());
        }
        if (row.earlierBackup)
            EXPECT_EQ(backup.loadFileAsString(), earlier);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"),
                  1 + (row.keptBeside ? 1 : 0) + (row.earlierBackup ? 1 : 0))
            << "no temporary file left behind";
    }
}

// The page in the three languages, held against its references about-<language>.png and, for the
// support link close up, about-<language>-link.png; the Chinese and Japanese glyphs of the
// headings and paragraphs must have ink.
TEST(AboutPanel, SnapshotsInThreeLanguagesMatchTheirReferences)
{
    const juce::Colour page(0xff242831);

    const char* names[] = { "about-en.png", "about-zh-CN.png", "about-ja.png" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(names[i]);
        // English at one and a half times the design size, to see the page scale.
        const float scale = i == 0 ? 1.5f : 1.0f;
        AboutPage about(scale);
        about.style.language = static_cast<UiLanguage>(i);
        // A fixed build line: the real one changes with every build tree.
        about.panel.setBuildTexts(tg::ui::aboutVersionText(), "Dec 17 2026  12:00:00",
                                  tg::ui::aboutPlatformText(juce::AudioProcessor::wrapperType_Standalone));
        about.panel.refreshLanguage();
        // English with the dedication shown and the support link hovered; Chinese with the
        // pointer on the close area.
        if (i == 0)
        {
            for (int click = 0; click < 7; ++click)
                about.window->click((about.versionCentre() * scale).roundToInt().toFloat());
            const auto onLink = about.impl().paragraphs.at(0).linkAreas.at(0).area.getCentre();
            about.window->move((onLink * scale).roundToInt().toFloat());
        }
        if (i == 1)
            about.window->move({ 100, 30 });
        const auto image = render_probe::snapshot(about.panel);
        const auto scaled = [scale](juce::Rectangle<int> design) {
            return (design.toFloat() * scale).getSmallestIntegerContainer();
        };

        // Every run of the paragraphs drawn in the CJK face, and the title, show glyphs.
        int cjkRuns = 0;
        for (const auto& paragraph : about.impl().paragraphs)
            for (const auto& line : paragraph.layout)
                for (const auto* run : line.runs)
                    if (run->font.getTypefacePtr() == about.style.cjkTypeface && !run->glyphs.isEmpty())
                    {
                        ++cjkRuns;
                        const auto x = paragraph.bounds.getX() + line.lineOrigin.x;
                        const auto y = paragraph.bounds.getY() + line.lineOrigin.y;
                        const auto range = run->getRunBoundsX();
                        const auto area = juce::Rectangle<float>(x + range.getStart(), y - line.ascent,
                                                                 range.getLength(), line.ascent + line.descent);
                        EXPECT_GT(render_probe::countInk(image, page, area.getSmallestIntegerContainer()),
                                  static_cast<int>(area.getWidth() * 2))
                            << area.toString();
                    }
        EXPECT_EQ(cjkRuns > 0, i != 0);
        EXPECT_GT(render_probe::countInk(image, page, scaled({ 64, 85, 200, 44 })), 100);
        EXPECT_GT(render_probe::countInk(image, page, scaled({ 390, 98, 200, 28 })), 100);

        EXPECT_TRUE(reference_image::matchesReference(image, names[i]));

        // The support link three times larger, to check its underline against the glyphs.
        const auto link = about.impl().paragraphs.at(0).linkAreas.at(0).area.expanded(8.0f);
        about.panel.setSize(3000, 1980);
        const auto large = render_probe::snapshot(about.panel);
        EXPECT_TRUE(
            reference_image::matchesReference(large.getClippedImage((link * 3.0f).getSmallestIntegerContainer()),
                                              juce::String(names[i]).replace(".png", "-link.png")));
    }
}
