#pragma once

#include <string>

// Settings texts at the reader's limits.
namespace settings_json
{
// An object of `count` members: "language": `language` first when given, then "k2", "k3", ... 0.
inline std::string members(int count, const char* language)
{
    std::string text = "{";
    for (int i = 1; i <= count; ++i)
        text += (i == 1 ? "" : ", ")
                + (i == 1 && language != nullptr ? "\"language\": \"" + std::string(language) + "\""
                                                 : "\"k" + std::to_string(i) + "\": 0");
    return text + "}";
}

// `count` values in all: the object, its "language" when given, a list and zeros in it.
inline std::string values(int count, const char* language)
{
    std::string text = language != nullptr ? "{\"language\": \"" + std::string(language) + "\", \"list\": [0"
                                           : std::string("{\"list\": [0");
    for (int i = language != nullptr ? 4 : 3; i < count; ++i)
        text += ", 0";
    return text + "]}";
}
} // namespace settings_json
