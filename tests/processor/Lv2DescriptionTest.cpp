#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace
{
struct ScalePoint
{
    std::string label;
    double value;
};

struct DescribedParameter
{
    double minimum = 0, maximum = 0, defaultValue = 0;
    std::vector<ScalePoint> points;
};

// The statement of one parameter in the description JUCE generates: "plug:<id>" up to the blank
// line that ends it.
bool findParameter(const std::string& description, const std::string& id, DescribedParameter& found)
{
    const auto start = description.find("plug:" + id + "\n");
    if (start == std::string::npos)
        return false;
    const auto text = description.substr(start, description.find("\n\n", start) - start);
    const auto number = [&](const char* key) {
        std::smatch match;
        const std::regex pattern(std::string(key) + " (-?[0-9.eE+-]+)");
        return std::regex_search(text, match, pattern) ? std::stod(match[1]) : -1.0e9;
    };
    found.minimum = number("lv2:minimum");
    found.maximum = number("lv2:maximum");
    found.defaultValue = number("lv2:default");
    const std::regex point("rdfs:label \"([^\"]*)\" ;\\s*rdf:value (-?[0-9.eE+-]+) ;");
    for (std::sregex_iterator it(text.begin(), text.end(), point), end; it != end; ++it)
        found.points.push_back({ (*it)[1], std::stod((*it)[2]) });
    return true;
}
} // namespace

// An LV2 host shows a choice's label by looking its value up among the scale points, so each
// point must carry its item's number, on the scale the parameter ranges over. Runs through the
// CTest test Lv2DescriptionChoices, which builds the LV2 bundle and names its description.
TEST(Lv2Description, ChoiceLabelsAndDefaultsMatchTheirValues)
{
    const char* path = std::getenv("TVG_LV2_DESCRIPTION");
    if (path == nullptr)
        GTEST_SKIP() << "needs the LV2 bundle; run the CTest test Lv2DescriptionChoices";
    const auto description = juce::File(path).loadFileAsString().toStdString();
    ASSERT_FALSE(description.empty()) << path;

    ProcessorHarness harness(48000.0, 128, false);
    int choices = 0;
    for (const auto* id : parameterIds)
    {
        const auto* parameter = harness.processor().valueTreeState.getParameter(id);
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(parameter);
        if (choice == nullptr && dynamic_cast<const juce::AudioParameterBool*>(parameter) == nullptr)
            continue;
        SCOPED_TRACE(id);
        ++choices;

        DescribedParameter described;
        ASSERT_TRUE(findParameter(description, id, described));
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(described.minimum, range.start);
        EXPECT_EQ(described.maximum, range.end);
        EXPECT_EQ(described.defaultValue, parameter->convertFrom0to1(parameter->getDefaultValue()));

        const int items = choice != nullptr ? choice->choices.size() : 2;
        ASSERT_EQ(static_cast<int>(described.points.size()), items);
        for (int k = 0; k < items; ++k)
        {
            const auto expectedLabel =
                choice != nullptr ? choice->choices[k] : parameter->getText(static_cast<float>(k), 64);
            EXPECT_EQ(described.points[static_cast<size_t>(k)].label, expectedLabel.toStdString()) << "item " << k;
            EXPECT_EQ(described.points[static_cast<size_t>(k)].value, range.start + static_cast<float>(k))
                << "item " << k;
        }
    }
    EXPECT_GT(choices, 0);
}
