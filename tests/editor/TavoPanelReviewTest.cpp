#include "editor/TavoEditor.h"
#include "editor/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

#include <memory>

using tg::ui::UiLanguage;

// One review picture per page and language, written into the build tree: the whole editor as
// a host shows it, at the design size.
TEST(TavoPanelReview, WritesEveryPageInEveryLanguage)
{
    ScopedSettingsHome home;
    ProcessorHarness harness(48000.0, 128, false);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();

    const struct
    {
        UiLanguage language;
        const char* code;
    } languages[] = { { UiLanguage::English, "en" }, { UiLanguage::SimplifiedChinese, "zh" },
                      { UiLanguage::Japanese, "ja" } };
    const char* const pageNames[] = { "basic", "string", "performance", "fx" };

    const auto folder = widget_driver::reviewFolder();
    folder.createDirectory();
    for (const auto& language : languages)
    {
        panel.lookAndFeel.language = language.language;
        panel.refreshLanguage();
        for (int page = 0; page < 4; ++page)
        {
            panel.showPage(static_cast<PanelPage>(page));
            panel.timerCallback();
            const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile(juce::String("panel-") + pageNames[page] + "-" + language.code + ".png");
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        }
    }
}
