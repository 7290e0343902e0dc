#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "PanelProbe.h"
#include "ReferenceImage.h"

#include <gtest/gtest.h>

#include <memory>

using tg::ui::UiLanguage;

// The whole editor as a host shows it, at the design size: one sheet per language with the four
// pages (BASIC and STRING above, PERFORMANCE and FX & CAB below), held against its reference.
TEST(TavoPanelReview, EveryPageInEveryLanguageMatchesItsReference)
{
    ScopedSettingsHome home;
    ProcessorHarness harness(48000.0, 128, false);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();

    const struct
    {
        UiLanguage language;
        const char* code;
    } languages[] = { { UiLanguage::English, "en" },
                      { UiLanguage::SimplifiedChinese, "zh-CN" },
                      { UiLanguage::Japanese, "ja" } };

    const auto pageBounds = editor->getLocalBounds();
    for (const auto& language : languages)
    {
        SCOPED_TRACE(language.code);
        PanelProbe::showLanguage(panel, language.language);
        juce::Image sheet(juce::Image::RGB, pageBounds.getWidth() * 2, pageBounds.getHeight() * 2, true);
        juce::Graphics g(sheet);
        for (int page = 0; page < 4; ++page)
        {
            panel.showPage(static_cast<PanelPage>(page));
            panel.timerCallback();
            g.drawImageAt(editor->createComponentSnapshot(pageBounds, true, 1.0f), pageBounds.getWidth() * (page % 2),
                          pageBounds.getHeight() * (page / 2));
        }
        EXPECT_TRUE(reference_image::matchesReference(sheet, juce::String("panel-") + language.code + ".png"));
    }
}
