#include "ui/about/AboutLinks.h"

#include <gtest/gtest.h>

namespace
{
// No test ever starts a web browser; tests that click links install their own recorder.
class NoBrowserEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        tg::ui::setAboutLinkLauncher([](const juce::String&) {});
    }
};

[[maybe_unused]] const auto* const noBrowser = ::testing::AddGlobalTestEnvironment(new NoBrowserEnvironment);
} // namespace
