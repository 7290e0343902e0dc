/*
 * Pins the factory catalogue: its categories, the order and ids of its 19 presets, and sample
 * texts in three languages. The first test walks every category and gathers sizes and preset
 * indices; the second picks entries by position and reads them through localizedName and
 * localizedDescription, which fall back to English. A preset's index is its identity and differs
 * from its place on display, so moving a preset changes the expected lists but not its id.
 */
#include "ui/presets/FactoryCatalogue.h"

#include <gtest/gtest.h>

#include <set>

using tg::ui::UiLanguage;

TEST(FactoryCatalogue, SevenCategoriesHoldEachPresetOnceInDisplayOrder)
{
    const auto catalogue = tg::ui::buildFactoryCatalogue();
    ASSERT_EQ(catalogue.size(), 7u);

    std::vector<int> displayOrder;
    std::vector<size_t> sizes;
    for (const auto& category : catalogue)
    {
        sizes.push_back(category.presets.size());
        for (const auto& preset : category.presets)
        {
            displayOrder.push_back(preset.index);
            // The id follows the index, not the place: the third preset shown has index 12 and so
            // the id "tg-factory-12".
            EXPECT_EQ(preset.id, "tg-factory-" + juce::String(preset.index));
            for (const auto* text : { &preset.nameEn, &preset.nameZh, &preset.nameJa, &preset.descriptionEn,
                                      &preset.descriptionZh, &preset.descriptionJa })
                EXPECT_TRUE(text->isNotEmpty()) << preset.index;
            // Only the first preset's description has a paragraph break, in every language.
            const int breaks = preset.index == 0 ? 1 : 0;
            for (const auto* text : { &preset.descriptionEn, &preset.descriptionZh, &preset.descriptionJa })
            {
                // This finds a break and the next check counts newlines: with one break the text
                // loses exactly two characters, so there is no second break or stray newline. With
                // none it must lose nothing.
                EXPECT_EQ(text->indexOf("\n\n") >= 0 ? 1 : 0, breaks) << preset.index;
                EXPECT_EQ(text->removeCharacters("\n").length(), text->length() - 2 * breaks) << preset.index;
            }
        }
    }
    // The sizes cut the display order below into categories: 0, 1, 12 form the first, 2 the
    // second, and the eight from 6 to 15 the sixth.
    EXPECT_EQ(sizes, (std::vector<size_t> { 3, 1, 1, 2, 3, 8, 1 }));
    EXPECT_EQ(displayOrder, (std::vector<int> { 0, 1, 12, 2, 3, 4, 5, 16, 17, 18, 6, 7, 8, 9, 10, 13, 14, 15, 11 }));
    EXPECT_EQ(std::set<int>(displayOrder.begin(), displayOrder.end()).size(), 19u);
}

TEST(FactoryCatalogue, TextsInEachLanguage)
{
    const auto catalogue = tg::ui::buildFactoryCatalogue();
    const auto& bass = catalogue[5];
    const auto& fiveString = bass.presets[3];
    // Bass starts at index 6, so its fourth preset is 9. If the order changes, the test stops here
    // instead of comparing the texts of another preset.
    ASSERT_EQ(fiveString.index, 9);

    struct Row
    {
        UiLanguage language;
        const char* category;
        const char* name;
        const char* descriptionStart;
    };
    // clang-format off
    const Row rows[] = {
        { UiLanguage::English, "Bass", "MM / Five String", "A five-string MM-style bass with a low B string." },
        { UiLanguage::SimplifiedChinese, "低音", "MM / 五弦贝斯", "带有低 B 弦的五弦 MM 风格贝斯。" },
        { UiLanguage::Japanese, "ベース", "MM / 5 弦ベース", "低い B 弦を持つ 5 弦の MM スタイル。" },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.language));
        EXPECT_EQ(tg::ui::localizedName(bass, row.language), juce::String::fromUTF8(row.category));
        EXPECT_EQ(tg::ui::localizedName(fiveString, row.language), juce::String::fromUTF8(row.name));
        // Only the opening is compared, so the rest of a description can be reworded without
        // touching this test.
        EXPECT_TRUE(tg::ui::localizedDescription(fiveString, row.language)
                        .startsWith(juce::String::fromUTF8(row.descriptionStart)));
    }
    // These two read the fields directly, past the English fallback, so a lost translation cannot
    // hide behind it.
    EXPECT_EQ(catalogue[4].presets[0].nameJa, juce::String::fromUTF8("S / オープン・ストラム"));
    EXPECT_EQ(catalogue[6].presets[0].nameZh, juce::String::fromUTF8("上低音 / 清音"));

    // An empty translation falls back to English; a null text is empty.
    const auto partial = tg::ui::makeFactoryPresetInfo(-3, "Name", nullptr, "", "Text", "说明", nullptr);
    // The second hyphen is the minus sign of -3.
    EXPECT_EQ(partial.id, "tg-factory--3");
    EXPECT_EQ(tg::ui::localizedName(partial, UiLanguage::Japanese), "Name");
    EXPECT_EQ(tg::ui::localizedName(partial, UiLanguage::SimplifiedChinese), "Name");
    // The fallback works text by text: this preset has no Chinese name, yet its Chinese
    // description is still used.
    EXPECT_EQ(tg::ui::localizedDescription(partial, UiLanguage::SimplifiedChinese), juce::String::fromUTF8("说明"));
    EXPECT_EQ(tg::ui::localizedDescription(partial, UiLanguage::Japanese), "Text");
}
