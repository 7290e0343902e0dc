#include "EditorDriver.h"
#include "RenderProbe.h"
#include "WidgetDriver.h"
#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "editor/widgets/StringArtwork.h"
#include "harness/AudioThread.h"
#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>

// The editor opened, played, painted and closed on the message thread (this one) while the audio
// thread runs blocks with notes sounding, its drawn neck played through the host's window. Under
// ThreadSanitizer this shows the editor reads what the audio thread publishes, and sends it
// gestures, without a data race.
TEST(ConcurrencyEditor, OpenPlayPaintAndCloseWhileBlocksRun)
{
    constexpr int blockSize = 128;
    ProcessorHarness host(48000.0, blockSize);
    auto& processor = host.processor();

    AudioThread audio([&](int block) {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        if (block % 10 == 0)
            midi.addEvent(ProcessorHarness::noteOn(1, 45 + block % 20, 100), 0);
        else if (block % 10 == 7)
            midi.addEvent(ProcessorHarness::noteOff(1, 45 + (block - 7) % 20), 0);
        processor.processBlock(buffer, midi);
    });

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        auto* artwork = dynamic_cast<StringArtwork*>(widget_driver::findById(*editor, "tg-fretboard"));
        ASSERT_NE(artwork, nullptr);
        auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
        {
            editor_driver::Window window(*editor); // the host's window shows it

            // A string pressed behind a fret, slid to another and let go, where a player's hand is.
            const auto onArtwork = [&](float fret, float y) {
                return window.top().getLocalPoint(
                    artwork, juce::Point<float>(StringArtwork::fretX(fret) * static_cast<float>(artwork->getWidth())
                                                    / StringArtwork::designWidth,
                                                y * static_cast<float>(artwork->getHeight())
                                                    / StringArtwork::designHeight));
            };
            const float fret = 5.0f + static_cast<float>(round);
            const float stringY = StringArtwork::stringY(round % 6, 6);
            const auto pressAt = onArtwork(fret, stringY) - juce::Point<float>(3.0f, 0.0f);
            ASSERT_EQ(window.componentAt(pressAt), artwork);
            window.press(pressAt);
            EXPECT_TRUE(artwork->isGestureRunning());
            EXPECT_NEAR(artwork->getAuditionFret(), fret, 1.0e-3f);

            for (int frame = 0; frame < 4; ++frame)
            {
                // The editor's timer reads what the blocks published, once at least.
                const auto ticks = panel.refreshTicks();
                ASSERT_TRUE(window.waitUntil([&] { return panel.refreshTicks() > ticks; }));
                const auto image = render_probe::snapshot(*editor);
                EXPECT_GT(render_probe::countInk(image), 0);
                if (frame == 1)
                {
                    window.dragTo(onArtwork(8.0f, stringY), 4);
                    EXPECT_TRUE(artwork->isGestureRunning());
                    EXPECT_NEAR(artwork->getAuditionFret(), 8.0f, 1.0e-3f);
                }
                if (frame == 3)
                {
                    window.release();
                    EXPECT_FALSE(artwork->isGestureRunning());
                }
                ASSERT_TRUE(audio.awaitBlocks(2));
            }
        }
        editor.reset();
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }
    audio.stop();
}
