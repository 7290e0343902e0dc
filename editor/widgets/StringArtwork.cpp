/*
 * Draws a guitar neck with its strings, pickups and sounding notes, and turns mouse, touch and pen
 * input into either a played note or a pickup drag. Geometry is in design units: paint() scales
 * them to the component and toDesign() maps input back. Parameters are read into a Layout that is
 * passed on, so hit tests and drawing share the same shapes. A press starts at most one gesture,
 * held in gestureId or draggedParameter, and cancelGesture() is the common way out for release,
 * lost focus, hiding and destruction. refresh() tells its caller what to repaint.
 */
#include "editor/widgets/StringArtwork.h"

#include "editor/look/PanelPalette.h"
#include "engine/MathConstants.h"
#include "engine/ParameterTable.h"
#include "engine/PickupElectrics.h"
#include "processor/InstrumentServices.h"

#include <algorithm>
#include <cmath>

using namespace PanelPalette;

// Shared by all instances in the process, so ids do not clash between editors. mouseDown()
// increments before use, so the first id is 1 and 0 is free to mean that no note is held.
std::atomic<uint64_t> StringArtwork::nextGestureId { 0 };

namespace
{
constexpr int maximumStrings = maxStringSlots;
// Strings are stacked upward from here: the first sits at y 124 and the last at 44, with a lone
// string midway at 84.
constexpr float lowestStringY = 124.0f;
constexpr float stringSpreadY = 80.0f;
constexpr float singleStringY = 84.0f;
// The board covers y 32 to 136, which is 12 units beyond the outer strings on both sides.
constexpr float boardTop = 32.0f;
constexpr float boardHeight = 104.0f;

// Handles sit above (bridge) and below (neck) the strings.
constexpr float bridgeHandleY = 21.0f;
// Both handle heights must agree with the rectangles drawn at the end of paintPickup(): 18 to 24
// and 142 to 148 are centred on these values.
constexpr float neckHandleY = 145.0f;
// Reach to either side of the handle's centre: the sensitive area is 20 by 14 units around a drawn
// handle of 16 by 6.
constexpr float handleReachX = 10.0f;
constexpr float handleReachY = 7.0f;

// Pickup positions, as fractions of the scale from the bridge, and the gap a drag keeps between
// the two pickups.
constexpr float pickupMinimum = TVG_PARAMETER_SPEC("pickup").minimum;
constexpr float pickupMaximum = TVG_PARAMETER_SPEC("pickup").maximum;
// dragPickup() limits both pickups with this one range, so the two parameters must keep equal
// limits.
static_assert(pickupMinimum == TVG_PARAMETER_SPEC("pickupNeck").minimum
              && pickupMaximum == TVG_PARAMETER_SPEC("pickupNeck").maximum);
// On a 0.65 m scale this is about 16 mm.
constexpr float pickupGap = 0.025f;

constexpr float clickVelocity = 0.78f;
constexpr float minimumPressureVelocity = 0.1f;

// Physical sizes of the pickups, in metres, turned into design units through the scale length:
// the engine's coil placement and magnetic apertures, so the drawing shows what is heard.
constexpr float splitCoilOffset = static_cast<float>(splitCoilOffsetMetres);
constexpr float slantMetres = static_cast<float>(slantOffsetMetres);

// The widths and the offset are divided by the real scale length when drawn, so the same pickup
// looks wider on a shorter instrument. poleDiameter is used as it stands.
struct PickupShape
{
    float outlineHalfWidth; // design units on a 1 m scale
    float coilOffset;       // humbuckers: coil centre from the pickup's centre line
    float coilHalfWidth;
    float poleDiameter;
};

constexpr float designUnits(double metres) { return static_cast<float>(StringArtwork::scaleUnits * metres); }

// A single coil is drawn as wide as its magnetic aperture.
constexpr PickupShape singleCoilShape(int type, float poleDiameter)
{
    return { designUnits(0.5 * couplingApertureMetres[type]), 0.0f, 0.0f, poleDiameter };
}

// Two coils either side of the centre line; the outline closes around both.
constexpr PickupShape humbuckerShape(int type, double coilOffsetMetres, float poleDiameter)
{
    const double coilHalfWidth = 0.5 * coilApertureMetres[type];
    // The distance to a coil's centre plus half that coil reaches the outer edge, which is where
    // the outline belongs.
    return { designUnits(coilOffsetMetres + coilHalfWidth), designUnits(coilOffsetMetres), designUnits(coilHalfWidth),
             poleDiameter };
}

// Indexed by pickup type 0..5.
constexpr PickupShape pickupShapes[] = {
    singleCoilShape(StringArtwork::singleCoil, 4.2f),
    singleCoilShape(StringArtwork::slantedSingleCoil, 4.2f),
    humbuckerShape(StringArtwork::humbucker, humbuckerCoilOffsetMetres, 3.8f),
    singleCoilShape(StringArtwork::splitCoil, 3.1f),
    singleCoilShape(StringArtwork::jazzSingleCoil, 3.1f),
    humbuckerShape(StringArtwork::wideHumbucker, humbuckerMMCoilOffsetMetres, 5.0f),
};

// Both id tables are indexed by bridgePickup and neckPickup, so the bridge entry has to come
// first.
const char* const pickupPositionIds[] = { TVG_PARAMETER_ID("pickup"), TVG_PARAMETER_ID("pickupNeck") };
const char* const pickupTypeIds[] = { TVG_PARAMETER_ID("pickupTypeBridge"), TVG_PARAMETER_ID("pickupTypeNeck") };

bool isHumbucker(int type) { return type == StringArtwork::humbucker || type == StringArtwork::wideHumbucker; }

// The cast selects JUCE's 0..255 overload; a plain int would be ambiguous between that and the
// 0..1 float one.
juce::Colour withAlpha(juce::Colour colour, int alpha) { return colour.withAlpha(static_cast<juce::uint8>(alpha)); }

// Straight lines along the axes are filled as thin rectangles: the same pixels as a stroked
// line with flat ends, without building a path for each.
juce::Rectangle<float> verticalLine(float x, float top, float bottom, float thickness)
{
    // x is the middle of the line: a thickness of 2.4 reaches 1.2 to either side.
    return { x - 0.5f * thickness, top, thickness, bottom - top };
}

juce::Rectangle<float> horizontalLine(float y, float left, float right, float thickness)
{
    return { left, y - 0.5f * thickness, right - left, thickness };
}

void addDot(juce::Path& path, juce::Point<float> centre, float diameter)
{
    path.addEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(centre));
}
} // namespace

// A snapshot of the parameters that shape the drawing. Taking it once per operation keeps strings,
// outlines and poles consistent even if a parameter changes meanwhile.
struct StringArtwork::Layout
{
    int strings = 1;
    bool fretless = false;
    float metricScale = 1.0f; // scale length in metres, at least 0.4
    float position[2] {};
    int type[2] { pickupOff, pickupOff };
    float blend = 0.0f;
    bool strumMode = false;

    // y grows downward and the last string is the highest on screen, so it marks the top.
    float top() const { return stringY(strings - 1, strings); }
    float bottom() const { return stringY(0, strings); }
    // The bridge is at the right end, so a larger position moves the pickup left, toward the nut.
    float pickupCentre(int which) const { return bridgeX - scaleUnits * position[which]; }
    bool isOn(int which) const { return type[which] != pickupOff; }
};

StringArtwork::StringArtwork(InstrumentServices& processorToUse)
    : processor(processorToUse)
{
    setName("Guitar fretboard");
    setComponentID("tg-fretboard");
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
    setWantsKeyboardFocus(true);
    // Clicks take the keyboard focus, so losing it later reaches focusLost() and ends whatever
    // gesture the click began.
    setMouseClickGrabsKeyboardFocus(true);
}

// A held note or an open parameter gesture is closed here through the processor, which must
// therefore outlive this component.
StringArtwork::~StringArtwork() { cancelGesture(); }

// ---- Geometry --------------------------------------------------------------------------------

float StringArtwork::stringY(int slot, int stringCount)
{
    // A lone string has no spacing, and the division below would be by zero.
    if (stringCount < 2)
        return singleStringY;
    const int spread = std::min(stringCount - 1, maximumStrings - 1);
    // With 6 strings, slot 0 gives 124, slot 2 gives 92 and slot 5 gives 44.
    return lowestStringY - stringSpreadY * static_cast<float>(slot) / static_cast<float>(spread);
}

// Equal temperament: twelve frets halve the string, so fret 12 lies half a scale length from the
// nut and fret 0 on the nut itself.
float StringArtwork::fretX(float fret) { return (1.0f - std::exp2(-fret / 12.0f)) * scaleUnits + nutX; }

float StringArtwork::fretAtX(float x, bool fretless)
{
    // Inverts fretX(), which relies on bridgeX being nutX + scaleUnits: halfway along the string
    // the ratio is 0.5, hence fret 12. The clamp keeps the logarithm finite at and past the bridge
    // and limits the fret to -12..36; the callers narrow that to 0..maximumFret.
    const float fret = -12.0f * std::log2(std::clamp((bridgeX - x) / scaleUnits, 0.125f, 2.0f));
    // A finger stands just behind the fret that sounds; a hair of tolerance keeps a click on the
    // fret wire itself on that fret.
    return fretless ? fret : std::ceil(fret - 0.0001f);
}

// Non-finite values are replaced before conversion to int, which is undefined for NaN. Later code
// divides by metricScale and indexes with type, so it counts on at least one string, a scale of at
// least 0.4 and a type within 0..pickupOff.
StringArtwork::Layout StringArtwork::readLayout() const
{
    Layout layout;
    const float count = processor.getParameterValue(TVG_PARAMETER_ID("stringCount"));
    layout.strings =
        std::isfinite(count) ? static_cast<int>(std::clamp(count, 1.0f, static_cast<float>(maximumStrings))) : 1;
    layout.fretless = processor.getParameterValue(TVG_PARAMETER_ID("fretless")) >= 0.5f;
    const float scaleInches = processor.getParameterValue(TVG_PARAMETER_ID("scaleLength"));
    // 25.5 inches become 0.648 m; the floor takes effect below about 15.75 inches.
    layout.metricScale =
        std::isfinite(scaleInches) ? std::max(0.4f, scaleInches * static_cast<float>(metresPerInch)) : 0.4f;
    for (int which : { bridgePickup, neckPickup })
    {
        const float position = processor.getParameterValue(pickupPositionIds[which]);
        layout.position[which] = std::isfinite(position) ? position : 0.0f;
        const float type = processor.getParameterValue(pickupTypeIds[which]);
        // Types are rounded, so 1.6 selects type 2. A non-finite type counts as no pickup.
        layout.type[which] = std::isfinite(type)
                                 ? std::clamp(static_cast<int>(std::lround(type)), 0, static_cast<int>(pickupOff))
                                 : static_cast<int>(pickupOff);
    }
    const float blend = processor.getParameterValue(TVG_PARAMETER_ID("pickupBlend"));
    layout.blend = std::isfinite(blend) ? blend : 0.0f;
    layout.strumMode = processor.getParameterValue(TVG_PARAMETER_ID("strumMode")) >= 0.5f;
    return layout;
}

juce::Point<float> StringArtwork::toDesign(juce::Point<float> p) const
{
    // The floor of one pixel avoids a division by zero while the component has no size. paint()
    // uses the same floor, which keeps the two mappings inverse to each other.
    const float width = std::max(1.0f, static_cast<float>(getWidth()));
    const float height = std::max(1.0f, static_cast<float>(getHeight()));
    return { p.x * designWidth / width, p.y * designHeight / height };
}

float StringArtwork::pickupX(int which, int string) const { return pickupX(readLayout(), which, string); }

// Finds where the coil crosses one string. The offsets are physical lengths, so they are divided
// by the scale length before becoming design units, and subtracted because x grows toward the
// bridge.
float StringArtwork::pickupX(const Layout& layout, int which, int string) const
{
    const int n = layout.strings;
    float offsetMetres = 0.0f;
    // The first half takes the extra string of an odd count: with 5 strings, 0 to 2 get the
    // positive offset and 3 and 4 the negative one.
    if (layout.type[which] == splitCoil)
        offsetMetres = string < (n + 1) / 2 ? splitCoilOffset : -splitCoilOffset;
    else if (layout.type[which] == slantedSingleCoil)
        offsetMetres =
            n < 2 ? slantMetres * 0.5f : (1.0f - static_cast<float>(string) / static_cast<float>(n - 1)) * slantMetres;
    // For a slanted coil the offset falls evenly from the full slant at string 0 to none at the
    // last string, and a lone string gets half.
    return layout.pickupCentre(which) - scaleUnits * offsetMetres / layout.metricScale;
}

juce::Path StringArtwork::pickupBounds(int which) const { return pickupBounds(readLayout(), which); }

// Serves both drawing and hit testing, so changing a shape also changes where the pickup can be
// grabbed.
juce::Path StringArtwork::pickupBounds(const Layout& layout, int which) const
{
    juce::Path outline;
    const int type = layout.type[which];
    // Leaves the path empty and also keeps pickupOff from being used as an index into
    // pickupShapes.
    if (type == pickupOff)
        return outline;

    const float s = layout.metricScale;
    const float top = layout.top() - 11.0f;
    const float bottom = layout.bottom() + 11.0f;
    const float centre = layout.pickupCentre(which);
    const auto& shape = pickupShapes[type];

    if (isHumbucker(type))
    {
        const float half = shape.outlineHalfWidth / s + 3.0f;
        outline.addRoundedRectangle(centre - half, top - 2.0f, 2.0f * half, bottom - top + 4.0f, 4.0f);
        return outline;
    }

    if (type == splitCoil)
    {
        // One coil under each half of the strings, each shifted its own way along the strings.
        const int n = layout.strings;
        // Must divide the strings just as pickupX() does, because the x of the first string in a
        // half is used for that whole half.
        const int lowerCount = (n + 1) / 2;
        const float half = shape.outlineHalfWidth / s + 3.0f;
        const auto addHalf = [&](int first, int last) {
            const float x = pickupX(layout, which, first);
            // Higher slots have smaller y, so the last string of the group sets the upper edge.
            const float upper = stringY(last, n) - 10.0f;
            const float lower = stringY(first, n) + 10.0f;
            outline.addRoundedRectangle(x - half, upper, 2.0f * half, lower - upper, 3.0f);
        };
        addHalf(0, lowerCount - 1);
        // A single string belongs to the first half, which leaves no second coil to draw.
        if (lowerCount < n)
            addHalf(lowerCount, n - 1);
        return outline;
    }

    const float half = shape.outlineHalfWidth / s + 2.0f;
    // A radius equal to the half width rounds the ends of the coil completely.
    const float corner = type == jazzSingleCoil ? 3.5f : half;
    outline.addRoundedRectangle(centre - half, top, 2.0f * half, bottom - top, corner);
    if (type == slantedSingleCoil)
    {
        // Shear so the coil leans toward the neck under the low strings.
        const float slant = slantMetres * scaleUnits / s;
        const float span = layout.bottom() - layout.top();
        // The shear leaves y = top() in place and moves y = bottom() left by the full slant. These
        // are the offsets pickupX() gives the last string and string 0, so the poles stay on the
        // coil. With one string span is zero, so the outline is shifted by half the slant instead.
        const float shear = layout.strings < 2 ? 0.0f : -slant / span;
        const float shift = layout.strings < 2 ? -0.5f * slant : -shear * layout.top();
        outline.applyTransform(juce::AffineTransform(1.0f, shear, shift, 0.0f, 1.0f, 0.0f));
    }
    return outline;
}

// ---- Hover -----------------------------------------------------------------------------------

void StringArtwork::updateHover(juce::Point<float> p)
{
    const auto layout = readLayout();
    // Both are cleared first and at most one is set again: handles are tested before outlines, and
    // strings only if no pickup was hit.
    hoverString = -1;
    hoverPickup = noPickup;

    const auto onHandle = [&](int which, float handleY) {
        return layout.isOn(which) && std::abs(p.x - layout.pickupCentre(which)) <= handleReachX
               && std::abs(p.y - handleY) <= handleReachY;
    };

    if (onHandle(bridgePickup, bridgeHandleY))
        hoverPickup = bridgePickup;
    else if (onHandle(neckPickup, neckHandleY))
        hoverPickup = neckPickup;
    else if (p.y >= 29.0f && p.y <= 139.0f)
    {
        float nearest = 0.0f;
        for (int which : { bridgePickup, neckPickup })
        {
            if (!layout.isOn(which))
                continue;
            const auto outline = pickupBounds(layout, which);
            juce::Path rim;
            // A stroke 4 units wide reaches 2 units outside the outline, which makes a narrow
            // pickup easier to catch.
            juce::PathStrokeType(4.0f).createStrokedPath(rim, outline);
            if (!outline.contains(p) && !rim.contains(p))
                continue;
            const float distance = std::abs(p.x - layout.pickupCentre(which));
            // Where the outlines overlap, the pickup whose centre line is nearer wins; on a tie
            // the bridge pickup stays, as it is tested first.
            if (hoverPickup == noPickup || distance < nearest)
            {
                hoverPickup = which;
                nearest = distance;
            }
        }
    }

    if (hoverPickup == noPickup && p.x >= 30.0f && p.x <= 706.0f && p.y >= 34.0f && p.y <= 134.0f)
    {
        const int n = layout.strings;
        const int spread = n < 2 ? 0 : std::min(n - 1, maximumStrings - 1);
        // Inverts stringY(). With 6 strings, y 70 gives 5 * 54 / 80 = 3.4 and so slot 3, while y
        // 134 rounds to -1, which the clamp below turns into 0.
        const auto slot =
            static_cast<int>(std::lround(static_cast<float>(spread) * (lowestStringY - p.y) / stringSpreadY));
        hoverString = std::clamp(slot, 0, n - 1);
        auditionFret = std::clamp(fretAtX(p.x, layout.fretless), 0.0f, maximumFret);
    }

    setMouseCursor(hoverPickup != noPickup ? juce::MouseCursor::LeftRightResizeCursor
                                           : juce::MouseCursor::CrosshairCursor);
    repaint();
}

// ---- Mouse -----------------------------------------------------------------------------------

float StringArtwork::pressVelocity(bool pressureSource, float pressure)
{
    // Pressure counts only for touch and pen and only within (0, 1]; a zero or out-of-range
    // reading falls back to the fixed click velocity. A light touch of 0.05 is raised to 0.1.
    if (pressureSource && pressure > 0.0f && pressure <= 1.0f)
        return std::clamp(pressure, minimumPressureVelocity, 1.0f);
    return clickVelocity;
}

void StringArtwork::mouseMove(const juce::MouseEvent& e) { updateHover(toDesign(e.position)); }

void StringArtwork::mouseExit(const juce::MouseEvent&)
{
    // A drag may leave the component without ending, so its highlight stays until the gesture
    // does.
    if (isGestureRunning() || draggedPickup != noPickup)
        return;
    hoverString = -1;
    hoverPickup = noPickup;
    repaint();
}

void StringArtwork::mouseDown(const juce::MouseEvent& e)
{
    // One gesture at a time: a second finger must not overwrite the source and ids that the first
    // still needs for its release.
    if (!e.mods.isLeftButtonDown() || isGestureRunning() || draggedPickup != noPickup)
        return;

    const auto p = toDesign(e.position);
    // Touch may press without any hover before it, so the target is worked out at the press point
    // itself.
    updateHover(p);
    gestureSource = e.source.getIndex();

    if (hoverPickup != noPickup)
    {
        auto* parameter = processor.parameters().getParameter(pickupPositionIds[hoverPickup]);
        // Leaving before draggedPickup is set means no half-started drag remains.
        if (parameter == nullptr)
            return;
        draggedPickup = hoverPickup;
        draggedParameter = parameter;
        // Paired with the endChangeGesture() in cancelGesture(), which finds the parameter through
        // draggedParameter.
        parameter->beginChangeGesture();
        const float value = parameter->convertFrom0to1(parameter->getValue());
        // Distance from the pointer to the pickup's centre line. dragPickup() adds it back so the
        // pickup does not jump to the pointer: a press 4 units to the right of the centre stores
        // -4.
        dragOffset = bridgeX - scaleUnits * value - p.x;
        dragStartValue = value;
    }
    else if (hoverString >= 0)
    {
        auditionString = hoverString;
        gestureId = ++nextGestureId;
        const bool pressureSource = e.source.isTouch() || e.source.isPen();
        const float velocity = pressVelocity(pressureSource, e.pressure);
        // When the event is refused the ids are cleared, so no drag or release follows for it.
        if (!processor.pushFretboardEvent(gestureId, auditionString, auditionFret, velocity))
        {
            gestureId = 0;
            auditionString = -1;
        }
    }
    repaint();
}

void StringArtwork::mouseDrag(const juce::MouseEvent& e)
{
    // Movement of any pointer other than the one that started the gesture is ignored.
    if (e.source.getIndex() != gestureSource)
        return;
    const auto p = toDesign(e.position);
    if (draggedParameter != nullptr)
        dragPickup(p.x);
    else if (gestureId != 0)
        dragAudition(p.x);
    repaint();
}

void StringArtwork::dragPickup(float designX)
{
    const auto layout = readLayout();
    // The inverse of Layout::pickupCentre(), applied to the pickup's centre and not to the
    // pointer.
    const float value = (bridgeX - (designX + dragOffset)) / scaleUnits;

    // The pickups never pass each other; a pickup a preset left beyond its limit keeps its place.
    float low = pickupMinimum;
    float high = pickupMaximum;
    // With the neck pickup at 0.25, the bridge pickup may go up to 0.225, as long as that is not
    // below pickupMinimum. A pickup that is off sets no limit.
    if (draggedPickup == bridgePickup)
        high =
            layout.isOn(neckPickup) ? std::max(pickupMinimum, layout.position[neckPickup] - pickupGap) : pickupMaximum;
    else
        low = layout.isOn(bridgePickup) ? std::min(pickupMaximum, layout.position[bridgePickup] + pickupGap)
                                        : pickupMinimum;
    // Widening the range to include the start value also guarantees low <= high, which std::clamp
    // requires. A bridge drag that began at 0.24 under a limit of 0.225 may therefore return to
    // 0.24.
    low = std::min(low, dragStartValue);
    high = std::max(high, dragStartValue);

    const float limited = std::clamp(value, low, high);
    // The host side works with normalised values, so the position is converted back to 0..1.
    draggedParameter->setValueNotifyingHost(draggedParameter->convertTo0to1(limited));
}

void StringArtwork::dragAudition(float designX)
{
    // Only sideways movement counts: the note stays on the string where it was pressed, however
    // far the pointer strays up or down.
    hoverString = auditionString;
    auditionFret = std::clamp(fretAtX(designX, readLayout().fretless), 0.0f, maximumFret);
    if (!processor.pushDragEvent(gestureId, auditionFret))
    {
        // The full queue already stopped every editor sound; nothing is left to release.
        gestureId = 0;
        // With gestureId at zero this skips both the release and stopUiSounds() and only resets
        // the state.
        cancelGesture();
    }
}

void StringArtwork::mouseUp(const juce::MouseEvent& e)
{
    if (isGestureRunning() && e.source.getIndex() != gestureSource)
        return;
    // The hover has to be worked out afterwards, because cancelGesture() clears it.
    cancelGesture();
    updateHover(toDesign(e.position));
}

// ---- Ending gestures -------------------------------------------------------------------------

void StringArtwork::cancelGesture()
{
    // If the release cannot be queued, stopUiSounds() is the fallback that keeps the note from
    // hanging. With no gesture running, this method only clears the hover and repaints, so it can
    // be called at any time.
    if (gestureId != 0 && !processor.pushReleaseEvent(gestureId))
        processor.stopUiSounds();
    gestureId = 0;
    auditionString = -1;
    if (draggedParameter != nullptr)
    {
        draggedParameter->endChangeGesture();
        // Clearing the pointer means a repeated call cannot end the same host gesture twice.
        draggedParameter = nullptr;
    }
    draggedPickup = noPickup;
    hoverString = -1;
    hoverPickup = noPickup;
    repaint();
}

void StringArtwork::endLostGesture()
{
    if (!isGestureRunning())
        return;
    // Catches a gesture whose mouse-up never arrived: either the component is no longer on screen
    // or no button is held on it any more.
    if (!isShowing() || !isMouseButtonDown(true))
        cancelGesture();
}

void StringArtwork::visibilityChanged()
{
    if (!isShowing())
        cancelGesture();
}

void StringArtwork::parentHierarchyChanged()
{
    // Only removal ends the gesture here; a move to another parent does not.
    if (getParentComponent() == nullptr)
        cancelGesture();
}

void StringArtwork::focusLost(FocusChangeType) { cancelGesture(); }

// ---- Painting --------------------------------------------------------------------------------

void StringArtwork::paint(juce::Graphics& g)
{
    // Later layers cover earlier ones: board, frets and inlays first, then pickups, strings and
    // hover ring, with chord rings and sounding notes on top.
    const auto layout = readLayout();
    const int n = layout.strings;
    const float width = std::max(1.0f, static_cast<float>(getWidth()));
    const float height = std::max(1.0f, static_cast<float>(getHeight()));
    // From here on all coordinates are design units. Width and height scale separately, so circles
    // become ellipses when the component's proportions differ from the design's.
    g.addTransform(juce::AffineTransform::scale(width / designWidth, height / designHeight));

    const float lastFretX = fretX(maximumFret);
    g.setColour(withAlpha(panelField, 140));
    g.fillRoundedRectangle(nutX, boardTop, lastFretX - nutX, boardHeight, 2.0f);
    g.setColour(withAlpha(panelField, 56));
    g.fillRect(lastFretX, boardTop, bridgeX - lastFretX, boardHeight);
    g.setColour(panelText);
    g.fillRect(verticalLine(nutX, 33.0f, 135.0f, 2.4f));

    if (!layout.fretless)
    {
        juce::RectangleList<float> frets;
        // The wires do not need merging, so the list skips its overlap checks.
        for (int fret = 1; fret <= static_cast<int>(maximumFret); ++fret)
            frets.addWithoutMerging(verticalLine(fretX(static_cast<float>(fret)), 33.0f, 135.0f, 0.8f));
        g.setColour(panelOutline.brighter(0.08f));
        g.fillRectList(frets);
    }

    juce::Path inlays;
    for (int fret : { 3, 5, 7, 9, 12, 15, 17, 19, 21, 24 })
    {
        // Inlays sit midway between two wires: the one for fret 3 lies between frets 2 and 3.
        const float x = 0.5f * (fretX(static_cast<float>(fret - 1)) + fretX(static_cast<float>(fret)));
        // Frets 12 and 24 get two dots, the others one.
        if (fret % 12 == 0)
        {
            addDot(inlays, { x, 63.0f }, 4.0f);
            addDot(inlays, { x, 103.0f }, 4.0f);
        }
        else
            addDot(inlays, { x, 84.0f }, 4.0f);
    }
    g.setColour(withAlpha(panelMutedText, 51));
    g.fillPath(inlays);

    g.setColour(withAlpha(panelText, 140));
    g.fillRect(verticalLine(bridgeX, 33.0f, 135.0f, 2.4f));

    for (int which : { bridgePickup, neckPickup })
        if (layout.isOn(which))
            paintPickup(g, layout, which);

    g.setColour(withAlpha(panelBrightText, 140));
    for (int string = 0; string < n; ++string)
    {
        const float y = stringY(string, n);
        const float gauge = processor.stringGaugeAt(string);
        g.fillRect(horizontalLine(y, 32.0f, bridgeX, std::clamp(18.0f * gauge + 0.45f, 0.6f, 1.8f)));
    }

    // auditionFret is set together with hoverString, so it is only meaningful while a string is
    // hovered or played.
    if (hoverString >= 0 && hoverPickup == noPickup)
    {
        const juce::Point<float> centre(fretX(auditionFret), stringY(hoverString, n));
        g.setColour(withAlpha(panelAccentYellow, 31));
        g.fillEllipse(juce::Rectangle<float>(14.0f, 14.0f).withCentre(centre));
        g.setColour(panelAccentYellow);
        g.drawEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre(centre), 0.8f);
    }

    if (layout.strumMode)
    {
        g.setColour(withAlpha(panelAccent, 217));
        for (int string = 0; string < std::min(n, maximumStrings); ++string)
        {
            const int fret = processor.published().strumChordFrets[static_cast<size_t>(string)].load();
            // A value outside the neck, such as -1, leaves that string without a ring.
            if (fret >= 0 && fret <= static_cast<int>(maximumFret))
                g.drawEllipse(juce::Rectangle<float>(12.0f, 12.0f)
                                  .withCentre({ fretX(static_cast<float>(fret)), stringY(string, n) }),
                              1.2f);
        }
    }

    paintVoices(g, layout);
}

void StringArtwork::paintPickup(juce::Graphics& g, const Layout& layout, int which) const
{
    const int n = layout.strings;
    const int type = layout.type[which];
    const auto& shape = pickupShapes[type];
    const float s = layout.metricScale;
    const float centre = layout.pickupCentre(which);
    const juce::Colour colour = which == bridgePickup ? panelAccentYellow : panelAccent;
    // The blend runs from bridge (0) to neck (1), and the two shares add up to 1.
    const float share = which == bridgePickup ? 1.0f - layout.blend : layout.blend;
    // A blend of 0 gives the bridge pickup 0.95 and the neck pickup 0.3, so a silent pickup can
    // still be seen; at 0.5 both get 0.76, as the square root lifts the middle.
    const float prominence = 0.3f + 0.65f * std::sqrt(std::clamp(share, 0.0f, 1.0f));
    // draggedPickup is checked too, so the highlight does not depend on the hover state during a
    // drag.
    const bool highlighted = hoverPickup == which || draggedPickup == which;

    const auto outline = pickupBounds(layout, which);
    g.setColour(panelField);
    g.fillPath(outline);
    g.setColour(colour.withAlpha(highlighted ? 1.0f : prominence));
    g.strokePath(outline, juce::PathStrokeType(highlighted ? 1.7f : 1.1f));

    const float coilOffset = shape.coilOffset / s;
    if (isHumbucker(type))
    {
        // The stored half width becomes a full width on this scale, plus 2 units so that narrow
        // coils stay readable.
        const float coilWidth = 2.0f * shape.coilHalfWidth / s + 2.0f;
        const float top = layout.top() - 8.0f;
        const float bottom = layout.bottom() + 8.0f;
        for (float x : { centre - coilOffset, centre + coilOffset })
        {
            const juce::Rectangle<float> coil(x - 0.5f * coilWidth, top, coilWidth, bottom - top);
            g.setColour(colour.withAlpha(0.06f * prominence));
            g.fillRoundedRectangle(coil, 3.0f);
            g.setColour(colour.withAlpha(0.45f * prominence));
            g.drawRoundedRectangle(coil, 3.0f, 0.7f);
        }
    }

    juce::Path poles;
    juce::RectangleList<float> slots;
    const float d = shape.poleDiameter;
    for (int string = 0; string < n; ++string)
    {
        const float y = stringY(string, n);
        if (isHumbucker(type))
        {
            addDot(poles, { centre - coilOffset, y }, d);
            addDot(poles, { centre + coilOffset, y }, d);
            // The adjustable coil's poles are slotted screws.
            if (type == humbucker)
                slots.addWithoutMerging(verticalLine(centre + coilOffset, y - 1.4f, y + 1.4f, 0.7f));
        }
        else
        {
            const float x = pickupX(layout, which, string);
            // These types have two small poles per string, 2.6 units above and below it.
            if (type == splitCoil || type == jazzSingleCoil)
            {
                addDot(poles, { x, y - 2.6f }, d);
                addDot(poles, { x, y + 2.6f }, d);
            }
            else
                addDot(poles, { x, y }, d);
        }
    }
    g.setColour(colour.withAlpha(highlighted ? 0.95f : 0.85f * prominence));
    g.fillPath(poles);
    // Drawn after the poles in the field colour, so the slots look cut into them. The list is
    // empty for types other than humbucker.
    g.setColour(panelField);
    g.fillRectList(slots);

    g.setColour(colour.withAlpha(highlighted ? 1.0f : std::max(prominence, 0.55f)));
    g.fillRoundedRectangle(centre - 8.0f, which == bridgePickup ? 18.0f : 142.0f, 16.0f, 6.0f, 2.0f);
}

void StringArtwork::collectVoiceDots(const Layout& layout, std::vector<VoiceDot>& dots) const
{
    // Clearing keeps the vector's capacity, so the lists that refresh() reuses seldom need to
    // allocate.
    dots.clear();
    // The fret position is continuous, so glides and slides move the dot smoothly.
    for (const auto& voice : processor.published().voiceDisplay)
    {
        // The fields are separate relaxed atomics and may stem from different moments, so each is
        // checked against the layout before it is used as a position.
        const int string = voice.string.load(std::memory_order_relaxed);
        const float fret = voice.fretPosition.load(std::memory_order_relaxed);
        // The negated comparisons also reject NaN, which would pass a plain "less than" test.
        if (voice.note.load(std::memory_order_relaxed) < 0 || string < 0 || string >= layout.strings
            || !(voice.level.load(std::memory_order_relaxed) >= 0.0001f) || !(fret >= 0.0f && fret <= maximumFret))
            continue;
        dots.push_back(
            { { fretX(fret), stringY(string, layout.strings) }, voice.held.load(std::memory_order_relaxed) });
    }
}

void StringArtwork::paintVoices(juce::Graphics& g, const Layout& layout) const
{
    std::vector<VoiceDot> dots;
    // Reads the voices again at paint time and leaves shownDots, the record kept by refresh(),
    // untouched.
    collectVoiceDots(layout, dots);
    for (const auto& dot : dots)
    {
        // Held notes use the accent colour and released ones that still ring use yellow.
        const juce::Colour colour = dot.held ? panelAccent : panelAccentYellow;
        g.setColour(withAlpha(colour, 46));
        g.fillEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre(dot.centre));
        g.setColour(colour);
        g.fillEllipse(juce::Rectangle<float>(8.0f, 8.0f).withCentre(dot.centre));
    }
}

// Everything paint() reads of the processor apart from the voices.
void StringArtwork::collectShownState(const Layout& layout, std::vector<float>& state) const
{
    // A flat list lets refresh() compare everything at once. A new processor value read in paint()
    // has to be added here too, or its changes will not be reported. Six strings without strum
    // mode give 9 + 6 = 15 entries.
    state.assign({ static_cast<float>(layout.strings), layout.fretless ? 1.0f : 0.0f, layout.metricScale,
                   layout.position[0], layout.position[1], static_cast<float>(layout.type[0]),
                   static_cast<float>(layout.type[1]), layout.blend, layout.strumMode ? 1.0f : 0.0f });
    for (int string = 0; string < layout.strings; ++string)
        state.push_back(processor.stringGaugeAt(string));
    // Chord frets are listed only while they are drawn, so a chord change outside strum mode
    // reports nothing.
    if (layout.strumMode)
        for (const auto& fret : processor.published().strumChordFrets)
            state.push_back(static_cast<float>(fret.load()));
}

bool StringArtwork::refresh(juce::RectangleList<int>& movedDots)
{
    // Compares the current state with that of the previous call. The return value means the whole
    // drawing has changed, while movedDots gains only the areas around changed dots. The list is
    // added to, not cleared, and the repainting is left to the caller.
    const auto layout = readLayout();
    collectShownState(layout, nextState);
    collectVoiceDots(layout, nextDots);
    const auto toComponent = juce::AffineTransform::scale(static_cast<float>(getWidth()) / designWidth,
                                                          static_cast<float>(getHeight()) / designHeight);
    // A dot found in only one of the two lists is drawn differently now; its halo is 16 units wide.
    auto addChanged = [&](const std::vector<VoiceDot>& from, const std::vector<VoiceDot>& other) {
        for (const auto& dot : from)
            if (std::find(other.begin(), other.end(), dot) == other.end())
                movedDots.add(juce::Rectangle<float>(16.0f, 16.0f)
                                  .withCentre(dot.centre)
                                  .transformedBy(toComponent)
                                  .getSmallestIntegerContainer()
                                  .expanded(1));
    };
    // Both directions are needed: the first pass erases dots at their old places, the second draws
    // them at the new ones. A sliding note therefore adds two areas.
    addChanged(shownDots, nextDots);
    addChanged(nextDots, shownDots);
    const bool changed = nextState != shownState;
    // Swapping makes the new lists the reference for the next call and keeps the old buffers for
    // reuse. It has to follow the comparisons above.
    std::swap(shownState, nextState);
    std::swap(shownDots, nextDots);
    return changed;
}
