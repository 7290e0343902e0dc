#include "ui/Translations.h"

#include <gtest/gtest.h>

// Whatever the table holds, English never changes a text, and a text the table lacks (a preset
// name the user typed) or the empty text comes back as it was in every language.
TEST(Translations, FallsBackToTheEnglishText)
{
    using tg::ui::UiLanguage;
    const char* const texts[] = { "Strum", "My crunchy preset 2", "Next note: string ", "" };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(tg::ui::translateUi(text, UiLanguage::English), text);
    }
    for (const auto language : { UiLanguage::SimplifiedChinese, UiLanguage::Japanese })
    {
        EXPECT_EQ(tg::ui::translateUi("My crunchy preset 2", language), "My crunchy preset 2");
        EXPECT_EQ(tg::ui::translateUi("", language), "");
        EXPECT_EQ(tg::ui::translateUi("strum", language), "strum") << "keys are exact, case included";
    }
}
