#include "editor/look/PanelPalette.h"
#include "editor/widgets/StringArtwork.h"
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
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

juce::MouseEvent mouseAt(StringArtwork& artwork, juce::Point<float> position, bool buttonDown = true)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto mods = buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                            &artwork, &artwork, now, position, now, 1, false);
}

void press(StringArtwork& artwork, juce::Point<float> p) { artwork.mouseDown(mouseAt(artwork, p)); }
void drag(StringArtwork& artwork, juce::Point<float> p) { artwork.mouseDrag(mouseAt(artwork, p)); }
void release(StringArtwork& artwork, juce::Point<float> p) { artwork.mouseUp(mouseAt(artwork, p, false)); }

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
    ProcessorHarness harness;
    harness.set("pickupTypeBridge", 6.0f);
    harness.set("pickupTypeNeck", 6.0f);
    auto artwork = makeArtwork(harness.processor());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "x " << row.x << " y " << row.y << " fretless " << row.fretless
                                        << " strings " << row.strings);
        harness.set("fretless", row.fretless ? 1.0f : 0.0f);
        harness.set("stringCount", static_cast<float>(row.strings));
        artwork->updateHover({ row.x, row.y });
        EXPECT_NEAR(artwork->getAuditionFret(), row.fret, 1.0e-3f);
        EXPECT_EQ(artwork->getHoverString(), row.string);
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
    ProcessorHarness harness;
    auto artwork = makeArtwork(harness.processor());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        harness.set("pickupTypeBridge", static_cast<float>(row.bridgeType));
        harness.set("pickupTypeNeck", static_cast<float>(row.neckType));
        harness.set("pickup", row.bridge);
        harness.set("pickupNeck", row.neck);
        artwork->updateHover({ row.x, row.y });
        EXPECT_EQ(artwork->getHoverPickup(), row.pickup);
        EXPECT_EQ(artwork->getHoverString(), row.string);
    }
}

TEST(StringArtwork, PenAndTouchPressureBecomeVelocity)
{
    struct Row
    {
        bool pressureSource;
        float pressure, velocity;
    };
    const Row rows[] = { { false, 0.5f, 0.78f }, { true, 0.5f, 0.5f }, { true, 0.02f, 0.1f },
                         { true, 1.0f, 1.0f },   { true, 0.0f, 0.78f }, { true, 1.5f, 0.78f },
                         { true, -1.0f, 0.78f } };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(StringArtwork::pressVelocity(row.pressureSource, row.pressure), row.velocity)
            << row.pressureSource << " " << row.pressure;
}

// The whole road of one played string: the press starts one voice after the look-ahead, a drag
// across frets moves that same voice, the release lets it go.
TEST(StringArtwork, PressDragAndReleasePlayOneVoice)
{
    ProcessorHarness harness;
    harness.set("pickupTypeBridge", 2.0f);
    harness.set("pickupTypeNeck", 2.0f);
    harness.set("fretless", 0.0f);
    auto artwork = makeArtwork(harness.processor());
    const float y = StringArtwork::stringY(2, 6);

    press(*artwork, { StringArtwork::fretX(5.0f) - 3.0f, y });
    ASSERT_EQ(artwork->getAuditionString(), 2);
    runFor(harness, 0.01); // inside the 20 ms look-ahead: only the pick is on its way
    EXPECT_EQ(soundingVoices(harness.processor()).count, 0);
    runFor(harness, 0.25);
    auto voice = soundingVoices(harness.processor());
    EXPECT_EQ(voice.count, 1);
    EXPECT_EQ(voice.string, 2);
    EXPECT_NEAR(voice.fret, 5.0f, 1.0e-3f);
    EXPECT_TRUE(voice.held);

    drag(*artwork, { StringArtwork::fretX(6.0f) - 3.0f, 150.0f }); // off the string: it stays held
    drag(*artwork, { StringArtwork::fretX(7.0f) - 3.0f, 150.0f });
    EXPECT_EQ(artwork->getHoverString(), 2);
    EXPECT_FLOAT_EQ(artwork->getAuditionFret(), 7.0f);
    runFor(harness, 0.5);
    voice = soundingVoices(harness.processor());
    EXPECT_EQ(voice.count, 1);
    EXPECT_EQ(voice.string, 2);
    EXPECT_NEAR(voice.fret, 7.0f, 1.0e-3f);
    EXPECT_TRUE(voice.held);

    release(*artwork, { StringArtwork::fretX(7.0f) - 3.0f, 150.0f });
    EXPECT_FALSE(artwork->isGestureRunning());
    runFor(harness, 0.01);
    EXPECT_TRUE(soundingVoices(harness.processor()).held);
    runFor(harness, 0.25);
    voice = soundingVoices(harness.processor());
    EXPECT_FALSE(voice.held);
    runFor(harness, 2.0);
    EXPECT_EQ(soundingVoices(harness.processor()).count, 0);
}

namespace
{
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0;
    int ends = 0;
};
} // namespace

// A pickup drag is one host gesture, and the pickups never pass each other; a pickup a preset
// left beyond its limit is never pushed from where it stands.
TEST(StringArtwork, PickupDragsStopAtTheNeighbour)
{
    struct Row
    {
        const char* name;
        int dragged;      // 0 bridge, 1 neck
        float bridge, neck;
        int neckType;
        float dragTo;     // pickup position the pointer aims at
        float expected;
    };
    const Row rows[] = {
        { "bridge toward the neck", 0, 0.08f, 0.20f, 2, 0.23f, 0.175f },
        { "bridge, neck pickup off", 0, 0.08f, 0.20f, 6, 0.30f, 0.24f },
        { "bridge toward the bridge", 0, 0.08f, 0.20f, 2, 0.0f, 0.02f },
        { "neck toward the bridge", 1, 0.08f, 0.20f, 2, 0.03f, 0.105f },
        { "neck toward the nut", 1, 0.08f, 0.20f, 2, 0.40f, 0.24f },
        { "bridge past its limit stays", 0, 0.19f, 0.18f, 2, 0.23f, 0.19f },
        { "bridge past its limit comes back", 0, 0.19f, 0.18f, 2, 0.10f, 0.10f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ProcessorHarness harness;
        auto& processor = harness.processor();
        harness.set("pickupTypeBridge", 2.0f);
        harness.set("pickupTypeNeck", static_cast<float>(row.neckType));
        harness.set("pickup", row.bridge);
        harness.set("pickupNeck", row.neck);
        GestureCounter counter;
        processor.addListener(&counter);
        {
            auto artwork = makeArtwork(processor);
            const float start = row.dragged == 0 ? row.bridge : row.neck;
            const float handleY = row.dragged == 0 ? 21.0f : 145.0f;
            const auto handle = juce::Point<float>(920.0f - 876.0f * start + 2.0f, handleY);
            press(*artwork, handle);
            EXPECT_EQ(artwork->getDraggedPickup(), row.dragged);
            for (float step = 0.25f; step <= 1.0f; step += 0.25f)
                drag(*artwork, handle.translated(-876.0f * (row.dragTo - start) * step, 30.0f));
            release(*artwork, handle);
        }
        processor.removeListener(&counter);
        EXPECT_NEAR(harness.get(row.dragged == 0 ? "pickup" : "pickupNeck"), row.expected, 1.0e-4f);
        EXPECT_EQ(counter.begins, 1);
        EXPECT_EQ(counter.ends, 1);
    }
}

// However a gesture is cut short, the string is released and the host's gesture is closed.
TEST(StringArtwork, EveryCancelPathReleasesTheString)
{
    enum class Cut
    {
        lostRelease,
        deleted,
        hidden,
        removedFromParent,
        cancelled,
        secondPressThenRelease,
    };
    const std::pair<Cut, const char*> cuts[] = {
        { Cut::lostRelease, "lost mouse release" },
        { Cut::deleted, "drawing deleted" },
        { Cut::hidden, "drawing hidden" },
        { Cut::removedFromParent, "removed from its window" },
        { Cut::cancelled, "page change" },
        { Cut::secondPressThenRelease, "second press while held, then the release" },
    };
    for (const auto& [cut, name] : cuts)
        for (const bool pickupDrag : { false, true })
        {
            SCOPED_TRACE(testing::Message() << name << (pickupDrag ? ", pickup drag" : ", string"));
            ProcessorHarness harness;
            auto& processor = harness.processor();
            harness.set("pickupTypeBridge", 2.0f);
            harness.set("pickupTypeNeck", 2.0f);
            GestureCounter counter;
            processor.addListener(&counter);

            juce::Component parent;
            auto artwork = makeArtwork(processor);
            parent.addChildComponent(*artwork);
            artwork->setVisible(true);
            const float bridgeHandleX = 920.0f - 876.0f * harness.get("pickup");
            const auto start = pickupDrag ? juce::Point<float>(bridgeHandleX, 21.0f)
                                          : juce::Point<float>(StringArtwork::fretX(3.0f) - 3.0f, 124.0f);
            press(*artwork, start);
            ASSERT_TRUE(artwork->isGestureRunning());
            runFor(harness, 0.25);
            if (! pickupDrag)
            {
                ASSERT_EQ(soundingVoices(processor).count, 1);
            }

            switch (cut)
            {
                case Cut::lostRelease: artwork->endLostGesture(); break;
                case Cut::deleted: artwork.reset(); break;
                case Cut::hidden: artwork->setVisible(false); break;
                case Cut::removedFromParent: parent.removeChildComponent(artwork.get()); break;
                case Cut::cancelled: artwork->cancelGesture(); break;
                case Cut::secondPressThenRelease:
                    press(*artwork, { StringArtwork::fretX(9.0f), 44.0f });
                    EXPECT_EQ(artwork->getAuditionString(), pickupDrag ? -1 : 0);
                    release(*artwork, start);
                    break;
            }
            if (artwork != nullptr)
            {
                EXPECT_FALSE(artwork->isGestureRunning());
            }
            runFor(harness, 2.5);
            EXPECT_EQ(soundingVoices(processor).count, 0);
            EXPECT_EQ(counter.begins, pickupDrag ? 1 : 0);
            EXPECT_EQ(counter.ends, counter.begins);
            artwork.reset();
            processor.removeListener(&counter);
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
            ProcessorProbe::published(processor).strumChordFrets[static_cast<size_t>(string)].store(instrument.strum ? (string % 3) : -1);
        }

        StringArtwork artwork(processor);
        artwork.updateHover({ StringArtwork::fretX(7.0f) - 2.0f, StringArtwork::stringY(instrument.strings - 1, instrument.strings) });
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
        EXPECT_GT(render_probe::countInk(image, PanelPalette::panelBackground,
                                         juce::Rectangle<float>(handleX - 6.0f * scale, 19.0f * scale, 12.0f * scale,
                                                                4.0f * scale)
                                             .toNearestInt()),
                  0);
    }

    EXPECT_TRUE(reference_image::matchesReference(sheet, "string-artwork.png"));
    EXPECT_TRUE(reference_image::matchesReference(closeUps, "string-artwork-pickups.png"));
}
