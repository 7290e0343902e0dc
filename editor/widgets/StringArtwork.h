#pragma once

#include "engine/InstrumentVocabulary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

class InstrumentServices;

// The drawn neck of the instrument: strings by gauge, frets at their true positions, inlays, the
// two pickups of their chosen types and a dot for every sounding voice. It is also a surface to
// play on: a pickup's handle drags that pickup along the strings (one host gesture per drag), and
// a press on a string plucks it, a drag slides the held note and the release lets it go.
//
// Everything is laid out in a 940 x 180 design space stretched to the component's bounds.
// Message thread only; the processor's published voice records are only read.
class StringArtwork : public juce::Component
{
public:
    static constexpr float designWidth = 940.0f;
    static constexpr float designHeight = 180.0f;
    static constexpr float nutX = 44.0f;
    static constexpr float bridgeX = 920.0f;
    static constexpr float scaleUnits = bridgeX - nutX;
    static constexpr float maximumFret = 24.0f;

    enum Pickup
    {
        noPickup = -1,
        bridgePickup = 0,
        neckPickup = 1
    };

    // Numbered as the pickup-type choices.
    enum PickupType
    {
        singleCoil = static_cast<int>(GuitarModel::singleCoilS),
        slantedSingleCoil = pickupTypeSlanted,
        humbucker = pickupTypeHumbucker,
        splitCoil = pickupTypeSplit,
        jazzSingleCoil = static_cast<int>(GuitarModel::dualCoilJ),
        wideHumbucker = pickupTypeHumbuckerMM,
        pickupOff = pickupTypeOff
    };

    explicit StringArtwork(InstrumentServices& processor);
    ~StringArtwork() override;

    // Design-space geometry.
    static float stringY(int slot, int stringCount);
    static float fretX(float fret);
    // The fret a finger at design x plays: on a fretted neck the fret it stands behind.
    // Unclamped (roughly -12 .. 36); callers keep what they need.
    static float fretAtX(float x, bool fretless);

    // Centre x of the given pickup (bridgePickup / neckPickup) under a string, split and slanted
    // coils included.
    float pickupX(int which, int string) const;
    // The pickup's outline in design units (empty when the pickup is off).
    juce::Path pickupBounds(int which) const;
    // Sets the hover string, fret and pickup from a design-space pointer position.
    void updateHover(juce::Point<float> designPoint);

    // Ends whatever runs: a held string gets its release, an open pickup gesture is ended. The
    // panel calls it before page, mode and guitar changes.
    void cancelGesture();
    // The panel's timer calls this each tick: a gesture whose mouse release never came (the
    // drawing hidden, or no button down on it any more) is ended.
    void endLostGesture();
    bool isGestureRunning() const { return gestureId != 0 || draggedParameter != nullptr; }
    // The panel's timer calls this each tick: whether what the drawing shows of the processor,
    // the voice dots aside, changed since the last call. The areas of the dots that appeared, moved,
    // changed colour or went are added to movedDots, in component coordinates.
    bool refresh(juce::RectangleList<int>& movedDots);

    int getHoverString() const { return hoverString; }
    int getHoverPickup() const { return hoverPickup; }
    int getAuditionString() const { return auditionString; }
    float getAuditionFret() const { return auditionFret; }
    int getDraggedPickup() const { return draggedPickup; }

    // Pluck velocity for a press: a pen or touch pressure in (0, 1] (kept within 0.1 .. 1), else
    // the fixed click velocity.
    static float pressVelocity(bool pressureSource, float pressure);

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void focusLost(FocusChangeType cause) override;

private:
    struct Layout;
    Layout readLayout() const;
    juce::Point<float> toDesign(juce::Point<float> componentPoint) const;
    juce::Path pickupBounds(const Layout& layout, int which) const;
    float pickupX(const Layout& layout, int which, int string) const;
    void paintPickup(juce::Graphics& g, const Layout& layout, int which) const;
    void paintVoices(juce::Graphics& g, const Layout& layout) const;

    struct VoiceDot
    {
        juce::Point<float> centre; // design units
        bool held = false;
        bool operator==(const VoiceDot& other) const { return centre == other.centre && held == other.held; }
    };
    void collectVoiceDots(const Layout& layout, std::vector<VoiceDot>& dots) const;
    void collectShownState(const Layout& layout, std::vector<float>& state) const;
    void dragPickup(float designX);
    void dragAudition(float designX);

    InstrumentServices& processor;
    juce::RangedAudioParameter* draggedParameter = nullptr;
    uint64_t gestureId = 0;
    int32_t gestureSource = 0;
    int32_t auditionString = -1;
    int32_t hoverString = -1;
    int32_t hoverPickup = noPickup;
    int32_t draggedPickup = noPickup;
    float auditionFret = 0.0f;
    float dragOffset = 0.0f;
    float dragStartValue = 0.0f;

    // What the last refresh found drawn, and the buffers of the next one.
    std::vector<float> shownState, nextState;
    std::vector<VoiceDot> shownDots, nextDots;

    // Gesture ids of every drawing in the process; an id is never 0.
    static std::atomic<uint64_t> nextGestureId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StringArtwork)
};
