#include "editor/look/PanelPalette.h"
#include "editor/widgets/StringArtwork.h"
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "PanelFixture.h"
#include "ReferenceImage.h"
#include "RenderProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The drawing at its design size, so component and design coordinates agree.
std::unique_ptr<StringArtwork> makeArtwork(TavoProcessor& processor)
{
    auto artwork = std::make_unique<StringArtwork>(processor);
    artwork->setBounds(0, 0, 940, 180);
    return artwork;
}

// The drawn instrument in the real editor, played through its window. On BASIC it stands at its
// design size, so positions are design coordinates.
struct ArtworkFixture : panel_test::PanelFixture
{
    StringArtwork& artwork = panel_test::widget<StringArtwork>(panel, "tg-fretboard");

    juce::Point<float> at(juce::Point<float> design) { return window.top().getLocalPoint(&artwork, design); }
    // Rests the pointer on a design point, arriving from outside the drawing.
    void aimAt(juce::Point<float> design)
    {
        window.move({ 5.0f, 5.0f });
        EXPECT_EQ(window.componentAt(at(design)), &artwork);
        window.move(at(design));
    }
    void press(juce::Point<float> design)
    {
        EXPECT_EQ(window.componentAt(at(design)), &artwork);
        window.press(at(design));
    }
    void drag(juce::Point<float> design) { window.move(at(design)); }
    void release()
    {
        window.release();
        window.settle();
    }
};

// Enough blocks to carry a gesture past the pre-pick look-ahead and into the voice display.
void runFor(ProcessorHarness& harness, double seconds)
{
    const int blocks = static_cast<int>(std::ceil(seconds * harness.sampleRate() / harness.blockSize()));
    for (int i = 0; i < blocks; ++i)
        harness.processBlock(harness.blockSize());
}

struct SoundingVoice
{
    int count = 0;
    int string = -1;
    float fret = -1.0f;
    bool held = false;
};

SoundingVoice soundingVoices(TavoProcessor& processor)
{
    SoundingVoice found;
    for (const auto& voice : processor.published().voiceDisplay)
        if (voice.note.load() >= 0 && voice.level.load() >= 0.0001f)
        {
            ++found.count;
            found.string = voice.string.load();
            found.fret = voice.fretPosition.load();
            found.held = voice.held.load();
        }
    return found;
}
} // namespace

// Where a press lands: which fret sounds (the fret a finger stands behind, or the exact place on
// a fretless neck) and which string.
TEST(StringArtwork, PressPicksFretAndStringFromThePointer)
{
    struct Row
    {
        float x, y;
        bool fretless;
        int strings;
        float fret;
        int string;
    };
    const float fretlessBeyond12 = -12.0f * std::log2((920.0f - 483.0f) / 876.0f);
    const Row rows[] = {
        { 482.0f, 124.0f, false, 6, 12.0f, 0 },
        { 481.0f, 124.0f, false, 6, 12.0f, 0 },
        { 483.0f, 124.0f, false, 6, 13.0f, 0 },
        { 701.0f, 44.0f, false, 6, 24.0f, 5 },
        { 700.0f, 44.0f, false, 6, 24.0f, 5 },
        { 705.0f, 44.0f, false, 6, 24.0f, 5 }, // past the last fret: the last fret
        { 30.0f, 92.0f, false, 6, 0.0f, 2 },   // behind the nut: the open string
        { 482.0f, 92.0f, true, 6, 12.0f, 2 },
        { 483.0f, 95.0f, true, 6, fretlessBeyond12, 2 },
        { 701.0f, 89.0f, true, 6, 24.0f, 2 },
        { 482.0f, 134.0f, false, 1, 12.0f, 0 }, // one string takes every press on the neck
        { 482.0f, 34.0f, false, 1, 12.0f, 0 },
        { 482.0f, 44.0f, false, 8, 12.0f, 7 },
        { 482.0f, 112.0f, false, 8, 12.0f, 1 },
    };
    ArtworkFixture f;
    f.harness.set("pickupTypeBridge", 6.0f);
    f.harness.set("pickupTypeNeck", 6.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "x " << row.x << " y " << row.y << " fretless " << row.fretless
                                        << " strings " << row.strings);
        f.harness.set("fretless", row.fretless ? 1.0f : 0.0f);
        f.harness.set("stringCount", static_cast<float>(row.strings));
        f.tick();
        f.aimAt({ row.x, row.y });
        EXPECT_NEAR(f.artwork.getAuditionFret(), row.fret, 1.0e-3f);
        EXPECT_EQ(f.artwork.getHoverString(), row.string);
    }
    EXPECT_NEAR(fretlessBeyond12, 12.04f, 0.01f);
    EXPECT_NEAR(StringArtwork::fretX(12.0f), 482.0f, 1.0e-3f);
    EXPECT_NEAR(StringArtwork::fretX(24.0f), 701.0f, 1.0e-3f);
}

// Every pickup type's outline holds the pole of every string, however many strings; the slanted
// coil leans toward the neck under the low strings and the split coil's lower half sits nearer
// the neck than its upper half.
TEST(StringArtwork, PickupOutlinesHoldEveryStringsPole)
{
    ProcessorHarness harness;
    auto artwork = makeArtwork(harness.processor());
    harness.set("scaleLength", 25.5f);
    harness.set("pickup", 0.08f);
    const float metricScale = 25.5f * 0.0254f;
    for (int type = 0; type <= 5; ++type)
        for (int strings : { 1, 4, 6, 8 })
        {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << strings << " strings");
            harness.set("pickupTypeBridge", static_cast<float>(type));
            harness.set("stringCount", static_cast<float>(strings));
            const auto outline = artwork->pickupBounds(StringArtwork::bridgePickup);
            EXPECT_GE(outline.getBounds().getY(), 29.0f);
            EXPECT_LE(outline.getBounds().getBottom(), 139.0f);
            for (int string = 0; string < strings; ++string)
                EXPECT_TRUE(outline.contains(artwork->pickupX(StringArtwork::bridgePickup, string),
                                             StringArtwork::stringY(string, strings)))
                    << "string " << string;
            const float lowToHigh = artwork->pickupX(StringArtwork::bridgePickup, 0)
                                    - artwork->pickupX(StringArtwork::bridgePickup, strings - 1);
            if (type == StringArtwork::slantedSingleCoil && strings > 1)
                EXPECT_NEAR(lowToHigh, -876.0f * 0.006f / metricScale, 1.0e-3f);
            else if (type == StringArtwork::splitCoil && strings > 1)
                EXPECT_NEAR(lowToHigh, -876.0f * 0.012f / metricScale, 1.0e-3f);
            else
                EXPECT_FLOAT_EQ(lowToHigh, 0.0f);
        }
    harness.set("pickupTypeBridge", 6.0f);
    EXPECT_TRUE(artwork->pickupBounds(StringArtwork::bridgePickup).isEmpty());
}

// What the pointer is over: a pickup's handle or body before a string, never a pickup that is off,
// and the nearer of two overlapping pickups.
TEST(StringArtwork, HoverFindsHandlesBodiesAndStrings)
{
    struct Row
    {
        const char* name;
        int bridgeType, neckType;
        float bridge, neck;
        float x, y;
        int pickup, string;
    };
    const auto at = [](float position) { return 920.0f - 876.0f * position; };
    const Row rows[] = {
        { "bridge handle", 2, 2, 0.08f, 0.2f, at(0.08f) + 9.0f, 27.0f, 0, -1 },
        { "neck handle", 2, 2, 0.08f, 0.2f, at(0.2f) - 9.0f, 140.0f, 1, -1 },
        { "beside the handle", 2, 2, 0.08f, 0.2f, at(0.08f) + 11.0f, 21.0f, -1, -1 },
        { "handle of a pickup that is off", 6, 2, 0.08f, 0.2f, at(0.08f), 21.0f, -1, -1 },
        { "neck body", 2, 0, 0.08f, 0.2f, at(0.2f), 84.0f, 1, -1 },
        { "nearer of two overlapping", 5, 5, 0.20f, 0.225f, at(0.225f) + 3.0f, 84.0f, 1, -1 },
        { "string under an off pickup", 2, 6, 0.08f, 0.24f, 700.0f, 124.0f, -1, 0 },
        { "string under a pickup", 2, 5, 0.08f, 0.24f, 700.0f, 124.0f, 1, -1 },
    };
    ArtworkFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        f.harness.set("pickupTypeBridge", static_cast<float>(row.bridgeType));
        f.harness.set("pickupTypeNeck", static_cast<float>(row.neckType));
        f.harness.set("pickup", row.bridge);
        f.harness.set("pickupNeck", row.neck);
        f.tick();
        f.aimAt({ row.x, row.y });
        EXPECT_EQ(f.artwork.getHoverPickup(), row.pickup);
        EXPECT_EQ(f.artwork.getHoverString(), row.string);
    }
}

TEST(StringArtwork, PenAndTouchPressureBecomeVelocity)
{
    struct Row
    {
        bool pressureSource;
        float pressure, velocity;
    };
    const Row rows[] = { { false, 0.5f, 0.78f }, { true, 0.5f, 0.5f },  { true, 0.02f, 0.1f }, { true, 1.0f, 1.0f },
                         { true, 0.0f, 0.78f },  { true, 1.5f, 0.78f }, { true, -1.0f, 0.78f } };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(StringArtwork::pressVelocity(row.pressureSource, row.pressure), row.velocity)
            << row.pressureSource << " " << row.pressure;
}

// The whole road of one played string: the press starts one voice after the look-ahead, a drag
// across frets moves that same voice, the release lets it go.
TEST(StringArtwork, PressDragAndReleasePlayOneVoice)
{
    ArtworkFixture f;
    f.harness.prepare(48000.0, 128);
    f.harness.set("pickupTypeBridge", 2.0f);
    f.harness.set("pickupTypeNeck", 2.0f);
    f.harness.set("fretless", 0.0f);
    f.tick();
    const float y = StringArtwork::stringY(2, 6);

    f.press({ StringArtwork::fretX(5.0f) - 3.0f, y });
    ASSERT_EQ(f.artwork.getAuditionString(), 2);
    runFor(f.harness, 0.01); // inside the 20 ms look-ahead: only the pick is on its way
    EXPECT_EQ(soundingVoices(f.processor).count, 0);
    runFor(f.harness, 0.25);
    auto voice = soundingVoices(f.processor);
    EXPECT_EQ(voice.count, 1);
    EXPECT_EQ(voice.string, 2);
    EXPECT_NEAR(voice.fret, 5.0f, 1.0e-3f);
    EXPECT_TRUE(voice.held);

    f.drag({ StringArtwork::fretX(6.0f) - 3.0f, 150.0f }); // off the string: it stays held
    f.drag({ StringArtwork::fretX(7.0f) - 3.0f, 150.0f });
    EXPECT_EQ(f.artwork.getHoverString(), 2);
    EXPECT_FLOAT_EQ(f.artwork.getAuditionFret(), 7.0f);
    runFor(f.harness, 0.5);
    voice = soundingVoices(f.processor);
    EXPECT_EQ(voice.count, 1);
    EXPECT_EQ(voice.string, 2);
    EXPECT_NEAR(voice.fret, 7.0f, 1.0e-3f);
    EXPECT_TRUE(voice.held);

    f.release();
    EXPECT_FALSE(f.artwork.isGestureRunning());
    runFor(f.harness, 0.01);
    EXPECT_TRUE(soundingVoices(f.processor).held);
    runFor(f.harness, 0.25);
    voice = soundingVoices(f.processor);
    EXPECT_FALSE(voice.held);
    runFor(f.harness, 2.0);
    EXPECT_EQ(soundingVoices(f.processor).count, 0);
}

// However a held string or pickup drag is cut short, the string is released and the host's
// gesture is closed. (Pickup drags as one host gesture each, and their limits, are played in
// TavoPanel.PickupDragsKeepTheirLimits.)
TEST(StringArtwork, EveryCancelPathReleasesTheString)
{
    enum class Cut
    {
        editorHidden,
        editorClosed,
        drawingHidden,
        removedFromPanel,
        instrumentChanged,
        secondButtonThenRelease,
    };
    const std::pair<Cut, const char*> cuts[] = {
        { Cut::editorHidden, "the host hides the editor: the release never comes" },
        { Cut::editorClosed, "the host closes the editor" },
        { Cut::drawingHidden, "the panel hides the drawing" },
        { Cut::removedFromPanel, "the drawing taken off the panel" },
        { Cut::instrumentChanged, "the host changes the string count" },
        { Cut::secondButtonThenRelease, "a second button while held, then the release" },
    };
    for (const auto& [cut, name] : cuts)
        for (const bool pickupDrag : { false, true })
        {
            SCOPED_TRACE(testing::Message() << name << (pickupDrag ? ", pickup drag" : ", string"));
            ArtworkFixture f;
            f.harness.prepare(48000.0, 128);
            f.harness.set("pickupTypeBridge", 2.0f);
            f.harness.set("pickupTypeNeck", 2.0f);
            f.tick();
            panel_test::GestureCounter counter(f.processor);

            const float bridgeHandleX = 920.0f - 876.0f * f.harness.get("pickup");
            const auto start = pickupDrag ? juce::Point<float>(bridgeHandleX, 21.0f)
                                          : juce::Point<float>(StringArtwork::fretX(3.0f) - 3.0f, 124.0f);
            f.press(start);
            ASSERT_TRUE(f.artwork.isGestureRunning());
            runFor(f.harness, 0.25);
            if (!pickupDrag)
            {
                ASSERT_EQ(soundingVoices(f.processor).count, 1);
            }

            switch (cut)
            {
                case Cut::editorHidden:
                    f.editor->setVisible(false);
                    f.tick(); // the panel's refresh finds the gesture lost
                    break;
                case Cut::editorClosed:
                    f.editor.reset();
                    break;
                case Cut::drawingHidden:
                    f.artwork.setVisible(false);
                    break;
                case Cut::removedFromPanel:
                    f.panel.removeChildComponent(&f.artwork);
                    break;
                case Cut::instrumentChanged:
                    f.harness.set("stringCount", 5.0f); // one complete gesture of the host's own
                    f.tick();
                    break;
                case Cut::secondButtonThenRelease:
                    f.window.press(f.at({ StringArtwork::fretX(9.0f), 44.0f }), editor_driver::rightButton);
                    EXPECT_EQ(f.artwork.getAuditionString(), pickupDrag ? -1 : 0);
                    f.release();
                    break;
            }
            if (f.editor != nullptr)
            {
                EXPECT_FALSE(f.artwork.isGestureRunning());
            }
            runFor(f.harness, 2.5);
            EXPECT_EQ(soundingVoices(f.processor).count, 0);
            EXPECT_EQ(counter.begins, (pickupDrag ? 1 : 0) + (cut == Cut::instrumentChanged ? 1 : 0));
            EXPECT_EQ(counter.ends, counter.begins);
        }
}

// The instrument as drawn, held against its references: string-artwork.png holds a six-string
// guitar, an eight-string and a four-string bass, each with voices sounding, and
// string-artwork-pickups.png their pickups close up.
TEST(StringArtworkReview, GuitarsAndBassWithVoicesMatchTheirReferences)
{
    struct Instrument
    {
        const char* name;
        int strings;
        float scaleLength, bridgeType, neckType, bridge, neck, blend;
        bool fretless, strum;
    };
    const Instrument instruments[] = {
        { "six-string guitar", 6, 25.5f, 1.0f, 2.0f, 0.06f, 0.2f, 0.3f, false, false },
        { "eight-string guitar", 8, 27.0f, 5.0f, 0.0f, 0.07f, 0.19f, 0.7f, false, true },
        { "four-string bass", 4, 34.0f, 4.0f, 3.0f, 0.08f, 0.22f, 0.5f, true, false },
    };
    constexpr int scale = 2;
    constexpr int rowHeight = 180 * scale;
    juce::Image sheet(juce::Image::RGB, 940 * scale, rowHeight * 3, true);
    juce::Graphics sheetGraphics(sheet);
    sheetGraphics.fillAll(PanelPalette::panelBackground);
    // The pickups close up, at four times the design size.
    constexpr int zoom = 4;
    const juce::Rectangle<int> pickupArea(680 * zoom, 0, 260 * zoom, 180 * zoom);
    juce::Image closeUps(juce::Image::RGB, pickupArea.getWidth(), pickupArea.getHeight() * 3, true);
    juce::Graphics closeUpGraphics(closeUps);

    for (size_t row = 0; row < std::size(instruments); ++row)
    {
        const auto& instrument = instruments[row];
        SCOPED_TRACE(instrument.name);
        ProcessorHarness harness;
        auto& processor = harness.processor();
        if (instrument.strings == 4)
            processor.applyGuitarRange(GuitarRange::bass);
        harness.set("stringCount", static_cast<float>(instrument.strings));
        harness.set("scaleLength", instrument.scaleLength);
        harness.set("pickupTypeBridge", instrument.bridgeType);
        harness.set("pickupTypeNeck", instrument.neckType);
        harness.set("pickup", instrument.bridge);
        harness.set("pickupNeck", instrument.neck);
        harness.set("pickupBlend", instrument.blend);
        harness.set("fretless", instrument.fretless ? 1.0f : 0.0f);
        harness.set("strumMode", instrument.strum ? 1.0f : 0.0f);

        // One voice per string, held on the low strings, one of them mid-slide.
        for (int string = 0; string < instrument.strings; ++string)
        {
            auto& voice = ProcessorProbe::published(processor).voiceDisplay[static_cast<size_t>(string)];
            voice.note.store(40 + 5 * string);
            voice.string.store(string);
            voice.level.store(0.5f);
            voice.fretPosition.store(static_cast<float>((string * 5) % 13) + (string == 1 ? 0.5f : 0.0f));
            voice.held.store(string < instrument.strings / 2);
            ProcessorProbe::published(processor).strumChordFrets[static_cast<size_t>(string)].store(
                instrument.strum ? (string % 3) : -1);
        }

        StringArtwork artwork(processor);
        artwork.updateHover(
            { StringArtwork::fretX(7.0f) - 2.0f, StringArtwork::stringY(instrument.strings - 1, instrument.strings) });
        const auto drawAt = [&](int times) {
            artwork.setBounds(0, 0, 940 * times, 180 * times);
            return render_probe::render(artwork.getWidth(), artwork.getHeight(), [&](juce::Graphics& g) {
                g.fillAll(PanelPalette::panelBackground);
                artwork.paintEntireComponent(g, false);
            });
        };
        const auto image = drawAt(scale);
        sheetGraphics.drawImageAt(image, 0, static_cast<int>(row) * rowHeight);
        closeUpGraphics.drawImageAt(drawAt(zoom).getClippedImage(pickupArea), 0,
                                    static_cast<int>(row) * pickupArea.getHeight());

        // Every voice dot's centre is solid accent: cyan for a held note, yellow otherwise.
        for (int string = 0; string < instrument.strings; ++string)
        {
            const auto& voice = processor.published().voiceDisplay[static_cast<size_t>(string)];
            const float x = StringArtwork::fretX(voice.fretPosition.load()) * scale;
            const float y = StringArtwork::stringY(string, instrument.strings) * scale;
            const auto expected = voice.held.load() ? PanelPalette::panelAccent : PanelPalette::panelAccentYellow;
            EXPECT_EQ(image.getPixelAt(juce::roundToInt(x), juce::roundToInt(y)).getARGB(), expected.getARGB())
                << "string " << string;
        }
        // The bridge pickup's handle is drawn where a drag picks it up.
        const float handleX = (920.0f - 876.0f * instrument.bridge) * scale;
        EXPECT_GT(render_probe::countInk(
                      image, PanelPalette::panelBackground,
                      juce::Rectangle<float>(handleX - 6.0f * scale, 19.0f * scale, 12.0f * scale, 4.0f * scale)
                          .toNearestInt()),
                  0);
    }

    EXPECT_TRUE(reference_image::matchesReference(sheet, "string-artwork.png"));
    EXPECT_TRUE(reference_image::matchesReference(closeUps, "string-artwork-pickups.png"));
}
