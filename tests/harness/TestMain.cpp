#include "ui/AboutLinks.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager must exist before a processor or editor is built; it works headless.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    // No test ever starts a web browser; tests that click links install their own recorder.
    tg::ui::setAboutLinkLauncher([](const juce::String&) {});
    return RUN_ALL_TESTS();
}
