#include "editor/ReferenceImage.h"
#include "editor/RenderProbe.h"
#include "editor/look/Style.h"
#include "ui/presets/FactoryCatalogue.h"
#include "ui/presets/PresetBrowserComponent.h"
#include "ui/BrowserProbe.h"

#include <gtest/gtest.h>

using tg::ui::BrowserZone;
using tg::ui::UiLanguage;

namespace
{
const juce::Colour backdrop { 0xff242831 };

juce::Image paintBrowser(tg::ui::PresetBrowserComponent& browser, int width = 1000, int height = 660)
{
    browser.setBounds(0, 0, width, height);
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(backdrop);
    browser.paint(g);
    return image;
}
} // namespace

// The browser in each language, held against its reference preset-browser-<language>.png: on the
// left with the preset in force marked in the list, the selected preset edited, an audition
// running and CONFIRM hovered; on the right scrolled to the bottom with nothing hovered.
TEST(PresetBrowserPaint, MatchesItsReferenceInThreeLanguages)
{
    const std::pair<UiLanguage, const char*> languages[] = { { UiLanguage::English, "en" },
                                                             { UiLanguage::SimplifiedChinese, "zh-CN" },
                                                             { UiLanguage::Japanese, "ja" } };
    for (const auto& [language, code] : languages)
    {
        SCOPED_TRACE(code);
        tg::ui::Style style;
        style.language = language;
        tg::ui::PresetBrowserComponent browser(style);
        browser.setCategories(tg::ui::buildFactoryCatalogue());
        browser.isPresetAvailable = [](int index) { return index >= 0; };
        BrowserProbe::currentPresetIndex(browser) = 1;
        browser.selectPreset(1); // index 0, "S / Clean Steel"
        BrowserProbe::currentPresetIndex(browser) = 0;
        browser.showPresetEdited(true);
        browser.showAudition(true, 0.35f);
        BrowserProbe::hoverZone(browser) = BrowserZone::Load;
        BrowserProbe::hoverRow(browser) = 0;
        browser.stopTimer();

        const auto image = paintBrowser(browser);
        // Ink in every column: the names, the list, the description.
        EXPECT_GT(render_probe::countInk(image, juce::Colour(0xff17191e), { 120, 100, 130, 420 }), 1500);
        EXPECT_GT(render_probe::countInk(image, juce::Colour(0xff1d1f24), { 285, 100, 230, 400 }), 1500);
        EXPECT_GT(render_probe::countInk(image, juce::Colour(0xff1b1d22), { 558, 187, 314, 100 }), 1500);

        // Browsing scrolled to the bottom, nothing hovered, the audition idle.
        browser.selectPreset(25);
        BrowserProbe::scrollPosition(browser) = BrowserProbe::scrollTarget(browser);
        browser.stopTimer();
        browser.showAudition(false, 0.35f);
        BrowserProbe::hoverZone(browser) = BrowserZone::None;
        juce::Image sheet(juce::Image::RGB, 2000, 660, true);
        juce::Graphics g(sheet);
        g.drawImageAt(image, 0, 0);
        g.drawImageAt(paintBrowser(browser), 1000, 0);
        EXPECT_TRUE(reference_image::matchesReference(sheet, juce::String("preset-browser-") + code + ".png"));
    }
}

TEST(PresetBrowserPaint, DescriptionLayoutIsBuiltOncePerTextPresetAndLanguage)
{
    tg::ui::Style style;
    tg::ui::PresetBrowserComponent browser(style);
    browser.setCategories(tg::ui::buildFactoryCatalogue());
    paintBrowser(browser);
    paintBrowser(browser);
    EXPECT_EQ(BrowserProbe::descriptionLayoutBuilds(browser), 1);
    EXPECT_EQ(BrowserProbe::layoutPresetId(browser), "tg-factory-0");

    style.language = UiLanguage::Japanese;
    paintBrowser(browser);
    paintBrowser(browser);
    EXPECT_EQ(BrowserProbe::descriptionLayoutBuilds(browser), 2);
    EXPECT_EQ(BrowserProbe::layoutLanguage(browser), UiLanguage::Japanese);

    browser.selectPreset(2);
    paintBrowser(browser, 500, 330);
    EXPECT_EQ(BrowserProbe::descriptionLayoutBuilds(browser), 3);
    EXPECT_EQ(BrowserProbe::layoutPresetId(browser), "tg-factory-1");
    // Every description fits its box at the starting height, wrapped within its width.
    EXPECT_LE(BrowserProbe::descriptionLayout(browser).getHeight(), 254.0f);
    EXPECT_LE(BrowserProbe::descriptionLayout(browser).getWidth(), 314.0f);

    // A description too tall for the box shrinks to height 10 and no further.
    auto catalogue = tg::ui::buildFactoryCatalogue();
    juce::String longText;
    for (int i = 0; i < 60; ++i)
        longText << "A long sentence that keeps the description going. ";
    catalogue[0].presets[0].descriptionEn = longText;
    browser.setCategories(catalogue);
    style.language = UiLanguage::English;
    paintBrowser(browser);
    EXPECT_GT(BrowserProbe::descriptionLayout(browser).getHeight(), 254.0f);
    EXPECT_EQ(BrowserProbe::descriptionLayoutBuilds(browser), 4);
}

TEST(PresetBrowserPaint, EditedMarkDotAndAuditionStates)
{
    tg::ui::Style style;
    tg::ui::PresetBrowserComponent browser(style);
    browser.setCategories(tg::ui::buildFactoryCatalogue());
    const juce::Rectangle<int> nameArea { 558, 139, 314, 27 };
    const juce::Rectangle<int> dotArea { 284, 99 + 51 * 2 + 22, 2, 4 }; // row 2, left of "S / Soft Fingers"
    const juce::Rectangle<int> auditionArea { 563, 503, 24, 24 };

    BrowserProbe::currentPresetIndex(browser) = 0;
    const auto plain = paintBrowser(browser);
    browser.showPresetEdited(true);
    const auto edited = paintBrowser(browser);
    const auto nameDifference = [&nameArea](const juce::Image& a, const juce::Image& b) {
        return render_probe::countDifferentPixels(a.getClippedImage(nameArea), b.getClippedImage(nameArea));
    };
    EXPECT_GT(nameDifference(plain, edited), 10);

    // The preset in force gets its dot only while another preset is selected.
    EXPECT_EQ(render_probe::countInk(plain, juce::Colour(0xff1d1f24), dotArea), 0);
    BrowserProbe::currentPresetIndex(browser) = 1;
    const auto dotted = paintBrowser(browser);
    EXPECT_GE(render_probe::countInk(dotted, juce::Colour(0xff1d1f24), dotArea), 4);
    EXPECT_EQ(nameDifference(plain, dotted), 0) << "the mark belongs to the preset in force";

    // With the audition unavailable, an active audition still shows the play triangle.
    browser.showAudition(true, 0.5f);
    const auto unavailable = paintBrowser(browser);
    browser.showAudition(false, 0.5f);
    EXPECT_EQ(render_probe::countDifferentPixels(unavailable.getClippedImage(auditionArea),
                                                 paintBrowser(browser).getClippedImage(auditionArea)),
              0);
    browser.isPresetAvailable = [](int) { return true; };
    const auto idle = paintBrowser(browser);
    browser.showAudition(true, 0.5f);
    EXPECT_GT(render_probe::countDifferentPixels(idle.getClippedImage(auditionArea),
                                                 paintBrowser(browser).getClippedImage(auditionArea)),
              50);
}
