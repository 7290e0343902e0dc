#include "ui/files/EmbeddedResources.h"
#include "ui/language/Translations.h"

#include <gtest/gtest.h>

namespace
{
using tg::ui::UiLanguage;

juce::var parseEmbeddedTable()
{
    int size = 0;
    const char* data = findResourceByFilename("KragUiTranslations.json", size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::JSON::parse(juce::String::fromUTF8(data, size));
}

struct Row
{
    const char* english;
    const char* chinese;
    const char* japanese;
};

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }
} // namespace

// Every entry must reach the screen in both languages: an empty or missing column would silently
// show English in the middle of a translated panel.
TEST(Translations, EmbeddedTableHoldsEveryTextInBothLanguages)
{
    const auto table = parseEmbeddedTable();
    ASSERT_TRUE(table.isObject());
    EXPECT_EQ(static_cast<int>(table["schemaVersion"]), 1);
    const auto* languages = table["languages"].getArray();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(*languages, juce::Array<juce::var>({ "en", "zh-CN", "ja" }));

    auto* ui = table["ui"].getDynamicObject();
    ASSERT_NE(ui, nullptr);
    // Duplicate names collapse when parsed, so the count also proves every text is distinct.
    EXPECT_EQ(ui->getProperties().size(), 399);
    for (const auto& entry : ui->getProperties())
    {
        SCOPED_TRACE(entry.name.toString());
        const auto* texts = entry.value.getArray();
        ASSERT_NE(texts, nullptr);
        ASSERT_EQ(texts->size(), 2);
        for (const auto& text : *texts)
        {
            EXPECT_TRUE(text.isString());
            EXPECT_TRUE(text.toString().trim().isNotEmpty());
        }
    }
}

// These rows are fixed texts the rest of the instrument is checked against; fragments keep their
// spaces because the code composes them with numbers.
TEST(Translations, FixedRowsComeBackExactly)
{
    const Row rows[] = {
        { "Strum", "扫弦", "ストラム" },
        { "Preset file", "预设文件", "プリセットファイル" },
        { "About", "关于", "このプラグインについて" },
        { "Polyphony", "复音数", "同時発音数" },
        { "Next note: string ", "下一音：第 ", "次のノート：弦 " },
        { "Reported latency: ", "报告延迟：", "通知レイテンシー：" },
        { "Close", "近", "近距離" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.english);
        const auto english = utf8(row.english);
        EXPECT_EQ(tg::ui::translateUi(english, UiLanguage::SimplifiedChinese), utf8(row.chinese));
        EXPECT_EQ(tg::ui::translateUi(english, UiLanguage::Japanese), utf8(row.japanese));
        EXPECT_EQ(tg::ui::translateUi(english, UiLanguage::English), english);
    }
}

// Anything the table does not hold exactly, a user's preset name or a key with different case or
// spacing, is shown as given.
TEST(Translations, TextsOutsideTheTableComeBackUnchanged)
{
    const char* const texts[] = { "My Crunch Preset 7", "strum", "Next note: string", " Strum", "" };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        for (const auto language : { UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::Japanese })
            EXPECT_EQ(tg::ui::translateUi(text, language), juce::String(text));
    }
}
