#pragma once

namespace tg::ui
{
// The editor's languages; the value is stored as an int and names the translation column
// (language - 1) of the table.
enum class UiLanguage : int
{
    English = 0,
    SimplifiedChinese = 1,
    Japanese = 2
};
} // namespace tg::ui
