#include "ui/presets/PresetBrowserComponent.h"

#include "editor/text/TextWrap.h"
#include "editor/text/UiFonts.h"
#include "ui/language/Translations.h"

#include <cmath>

namespace tg::ui
{
namespace
{
using namespace PanelPalette;

// Zones, left, top, right and bottom, in design units.
const juce::Rectangle<float> saveZone { 800.0f, 100.0f, 30.0f, 30.0f };
const juce::Rectangle<float> openZone { 842.0f, 100.0f, 30.0f, 30.0f };
const juce::Rectangle<float> confirmZone { 714.0f, 498.0f, 158.0f, 34.0f };
const juce::Rectangle<float> cancelZone { 602.0f, 498.0f, 98.0f, 34.0f };
const juce::Rectangle<float> auditionZone { 558.0f, 498.0f, 34.0f, 34.0f };
const juce::Rectangle<float> box { 105.0f, 88.0f, 790.0f, 460.0f };
const juce::Rectangle<float> listColumn { 265.0f, 88.0f, 270.0f, 460.0f };

constexpr float categoryTop = 98.0f;
constexpr float categoryPitch = 62.0f;
constexpr float categoryHeight = 58.0f;
constexpr float categoryLeft = 106.0f;
constexpr float categoryRight = 264.0f;

constexpr float listLeft = 277.0f;
constexpr float listRight = 523.0f;
constexpr float listTop = 99.0f;
constexpr float listBottom = 507.0f;
constexpr float rowPitch = 51.0f;
constexpr float rowHeight = 48.0f;
constexpr int visibleRows = 8;

constexpr int scrollTimerHz = 60;
constexpr double scrollEaseMs = 60.0;
constexpr double maxScrollStepMs = 100.0;
constexpr float wheelRowsPerUnit = 7.0f;

constexpr float descriptionLeft = 558.0f;
constexpr float descriptionTop = 187.0f;
constexpr float descriptionWidth = 314.0f;
constexpr float descriptionHeight = 254.0f;
constexpr float descriptionStartHeight = 13.0f;
constexpr float descriptionMinHeight = 10.0f;
constexpr float descriptionHeightStep = 0.5f;
constexpr float paragraphGap = 5.0f;

// Left and top edges inside, right and bottom edges outside.
bool holds(juce::Rectangle<float> r, juce::Point<float> p)
{
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}

juce::Font latinFont(const Style& style, float height) { return makeUiFont(style, UiFontRole::Latin, height); }

juce::Path saveIcon()
{
    juce::Path p;
    p.startNewSubPath(3, 2);
    p.lineTo(17, 2);
    p.lineTo(22, 7);
    p.lineTo(22, 21);
    p.quadraticTo(22, 22, 21, 22);
    p.lineTo(3, 22);
    p.quadraticTo(2, 22, 2, 21);
    p.lineTo(2, 3);
    p.quadraticTo(2, 2, 3, 2);
    p.closeSubPath();
    p.startNewSubPath(7, 9);
    p.lineTo(7, 3);
    p.lineTo(16, 3);
    p.lineTo(16, 9);
    p.closeSubPath();
    p.addRoundedRectangle(6.0f, 14.0f, 12.0f, 6.0f, 1.0f);
    return p;
}

juce::Path openIcon()
{
    juce::Path p;
    p.startNewSubPath(2, 5);
    p.lineTo(9, 5);
    p.lineTo(12, 8);
    p.lineTo(21, 8);
    p.lineTo(21, 10);
    p.lineTo(5, 10);
    p.lineTo(1, 20);
    p.lineTo(1, 6);
    p.quadraticTo(1, 5, 2, 5);
    p.closeSubPath();
    p.startNewSubPath(6, 12);
    p.lineTo(24, 12);
    p.lineTo(20, 21);
    p.lineTo(2, 21);
    p.closeSubPath();
    return p;
}

const juce::PathStrokeType markStroke(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
} // namespace

PresetBrowserComponent::PresetBrowserComponent(const Style& styleToUse)
    : style(styleToUse)
{
    setName("Preset browser");
    setComponentID("tg-preset-browser");
    setOpaque(false);
    setWantsKeyboardFocus(true);
    setVisible(false);
}

PresetBrowserComponent::~PresetBrowserComponent() { stopTimer(); }

void PresetBrowserComponent::setCategories(std::vector<FactoryCategory> newCategories)
{
    categories = std::move(newCategories);
    rows.clear();
    for (int c = 0; c < static_cast<int>(categories.size()); ++c)
    {
        rows.push_back({ c, -1, true });
        for (int p = 0; p < static_cast<int>(categories[static_cast<size_t>(c)].presets.size()); ++p)
            rows.push_back({ c, p, false });
    }
    const int count = static_cast<int>(categories.size());
    selectedCategory = count < 2 ? 0 : juce::jlimit(0, count - 1, selectedCategory);
    selectedPreset = 0;
    scrollPosition = 0.0f;
    scrollTarget = 0.0f;
    stopTimer();
    highlightedCategory = selectedCategory;
    layoutText.clear();
}

void PresetBrowserComponent::openAt(int presetIndex)
{
    currentPresetIndex = presetIndex;
    selectedCategory = 0;
    selectedPreset = 0;
    for (size_t c = 0; c < categories.size(); ++c)
        for (size_t p = 0; p < categories[c].presets.size(); ++p)
            if (categories[c].presets[p].index == currentPresetIndex)
            {
                selectedCategory = static_cast<int>(c);
                selectedPreset = static_cast<int>(p);
            }
    highlightedCategory = selectedCategory;

    // Scrolled to the selection at once, without the animation.
    scrollPosition = scrollTarget = 0.0f;
    stopTimer();
    scrollToSelection();
    const auto lastRow = static_cast<float>(rows.size() < 2 ? 0 : rows.size() - 1);
    scrollTarget = juce::jlimit(0.0f, lastRow, scrollTarget);
    scrollPosition = scrollTarget;
    stopTimer();
    hoverZone = BrowserZone::None;
    hoverRow = -1;

    setVisible(true);
    toFront(false);
    if (isShowing())
        grabKeyboardFocus();
    repaint();
    toFront(true);
}

void PresetBrowserComponent::close()
{
    stopTimer();
    hoverZone = BrowserZone::None;
    hoverRow = -1;
    setVisible(false);
}

void PresetBrowserComponent::showPresetEdited(bool edited)
{
    if (edited == currentPresetEdited)
        return;
    currentPresetEdited = edited;
    repaint();
}

void PresetBrowserComponent::showAudition(bool active, float progress)
{
    // A NaN progress counts as a change.
    if (active == auditionActive && progress == auditionProgress)
        return;
    auditionActive = active;
    auditionProgress = std::isnan(progress) ? 0.0f : juce::jlimit(0.0f, 1.0f, progress);
    // A running audition repaints its button alone, with the outline's edge, not the whole overlay.
    const auto ring = auditionZone.expanded(2.0f);
    const float sx = static_cast<float>(getWidth()) / designWidth;
    const float sy = static_cast<float>(getHeight()) / designHeight;
    repaint(juce::Rectangle<float>(ring.getX() * sx, ring.getY() * sy, ring.getWidth() * sx, ring.getHeight() * sy)
                .getSmallestIntegerContainer()
                .getIntersection(getLocalBounds()));
}

const FactoryPresetInfo* PresetBrowserComponent::findPreset(int index) const
{
    for (const auto& category : categories)
        for (const auto& preset : category.presets)
            if (preset.index == index)
                return &preset;
    return nullptr;
}

const FactoryPresetInfo* PresetBrowserComponent::selectedInfo() const
{
    if (selectedCategory < 0 || selectedCategory >= static_cast<int>(categories.size()))
        return nullptr;
    const auto& presets = categories[static_cast<size_t>(selectedCategory)].presets;
    if (selectedPreset < 0 || selectedPreset >= static_cast<int>(presets.size()))
        return nullptr;
    return &presets[static_cast<size_t>(selectedPreset)];
}

int PresetBrowserComponent::selectedIndex() const
{
    const auto* info = selectedInfo();
    return info != nullptr ? info->index : -1;
}

bool PresetBrowserComponent::auditionAvailable() const
{
    return isPresetAvailable && isPresetAvailable(selectedIndex());
}

juce::Point<float> PresetBrowserComponent::toDesign(juce::Point<float> position) const
{
    return { position.x / std::max(static_cast<float>(getWidth()) / designWidth, 0.001f),
             position.y / std::max(static_cast<float>(getHeight()) / designHeight, 0.001f) };
}

BrowserHit PresetBrowserComponent::hitTestBrowser(juce::Point<float> p) const
{
    if (holds(saveZone, p))
        return { BrowserZone::Save, 0 };
    if (holds(openZone, p))
        return { BrowserZone::Open, 0 };
    if (holds(confirmZone, p))
        return { BrowserZone::Load, 0 };
    if (holds(cancelZone, p))
        return { BrowserZone::Cancel, 0 };
    if (holds(auditionZone, p) && auditionAvailable())
        return { BrowserZone::Audition, 0 };

    for (int i = 0; i < static_cast<int>(categories.size()); ++i)
    {
        const float y = categoryTop + categoryPitch * static_cast<float>(i);
        if (holds({ categoryLeft, y, categoryRight - categoryLeft, categoryHeight }, p))
            return { BrowserZone::CategoryRow, i };
    }

    if (holds({ listLeft, listTop, listRight - listLeft, listBottom - listTop }, p))
        for (int n = 0; n < static_cast<int>(rows.size()); ++n)
        {
            if (rows[static_cast<size_t>(n)].header)
                continue;
            const float y = listTop + rowPitch * (static_cast<float>(n) - scrollPosition);
            if (p.y >= y && p.y < y + rowHeight)
                return { BrowserZone::PresetRow, n };
        }

    return { BrowserZone::None, -1 };
}

int PresetBrowserComponent::findPresetRow(int category, int position) const
{
    for (int n = 0; n < static_cast<int>(rows.size()); ++n)
    {
        const auto& row = rows[static_cast<size_t>(n)];
        if (!row.header && row.category == category && row.preset == position)
            return n;
    }
    return -1;
}

void PresetBrowserComponent::selectPreset(int row)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    const auto& r = rows[static_cast<size_t>(row)];
    if (r.header || r.category < 0 || r.preset < 0)
        return;

    const int before = selectedIndex();
    selectedCategory = r.category;
    highlightedCategory = r.category;
    selectedPreset = r.preset;
    scrollToSelection();
    const int after = selectedIndex();
    if (after != before && onPresetHighlighted)
        onPresetHighlighted(after);
    repaint();
}

void PresetBrowserComponent::scrollToSelection()
{
    const int i = findPresetRow(selectedCategory, selectedPreset);
    if (i < 0)
        return;
    const float last = static_cast<float>(static_cast<int>(rows.size()) - 1);
    const auto row = static_cast<float>(i);
    if (scrollTarget > row)
        scrollTarget = std::min(row, last);
    else if (row >= scrollTarget + static_cast<float>(visibleRows))
        scrollTarget = i >= visibleRows - 1 ? std::min(row - static_cast<float>(visibleRows - 1), last) : 0.0f;
    else
        return;
    startScrollAnimation();
}

void PresetBrowserComponent::startScrollAnimation()
{
    if (isTimerRunning())
        return;
    lastScrollTime = juce::Time::getMillisecondCounterHiRes();
    startTimerHz(scrollTimerHz);
}

void PresetBrowserComponent::scrollToCategory(int category)
{
    int first = 0;
    for (int n = 0; n < static_cast<int>(rows.size()); ++n)
        if (rows[static_cast<size_t>(n)].category == category)
        {
            first = n;
            break;
        }
    scrollTarget = static_cast<float>(juce::jlimit(0, std::max(0, static_cast<int>(rows.size()) - 1), first));
    startScrollAnimation();
    repaint();
}

void PresetBrowserComponent::timerCallback()
{
    if (!isVisible())
    {
        stopTimer();
        return;
    }
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double dt = juce::jlimit(0.0, maxScrollStepMs, now - lastScrollTime);
    lastScrollTime = now;
    scrollPosition += (scrollTarget - scrollPosition) * static_cast<float>(1.0 - std::exp(-dt / scrollEaseMs));
    if (std::abs(scrollTarget - scrollPosition) < 0.001f)
    {
        scrollPosition = scrollTarget;
        stopTimer();
    }

    // The list moved under a still mouse: the hover follows it.
    const auto mouse = getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    const auto hit = hitTestBrowser(toDesign(mouse));
    hoverZone = hit.zone;
    hoverRow = hit.row;
    repaint();
}

void PresetBrowserComponent::choose()
{
    const int index = selectedIndex();
    if (index < 0)
        return;
    setVisible(false);
    if (onPresetChosen)
        onPresetChosen(index);
}

void PresetBrowserComponent::cancel()
{
    setVisible(false);
    if (onCancel)
        onCancel();
}

void PresetBrowserComponent::mouseMove(const juce::MouseEvent& event)
{
    const auto hit = hitTestBrowser(toDesign(event.position));
    if (hit.zone != hoverZone || hit.row != hoverRow)
    {
        hoverZone = hit.zone;
        hoverRow = hit.row;
        repaint();
    }
    setMouseCursor(hit.zone != BrowserZone::None ? juce::MouseCursor::PointingHandCursor
                                                 : juce::MouseCursor::NormalCursor);
    setTooltip(hit.zone == BrowserZone::Save   ? translateUi("Save preset (.tvg)", style.language)
               : hit.zone == BrowserZone::Open ? translateUi("Open preset (.tvg)", style.language)
                                               : juce::String());
}

void PresetBrowserComponent::mouseExit(const juce::MouseEvent&)
{
    hoverZone = BrowserZone::None;
    hoverRow = -1;
    setTooltip({});
    repaint();
}

void PresetBrowserComponent::mouseUp(const juce::MouseEvent& event)
{
    const auto point = toDesign(event.position);
    const auto hit = hitTestBrowser(point);
    switch (hit.zone)
    {
        case BrowserZone::None:
            if (!holds(box, point))
                cancel();
            break;
        case BrowserZone::Cancel:
            cancel();
            break;
        case BrowserZone::CategoryRow:
            highlightedCategory = hit.row;
            scrollToCategory(hit.row);
            break;
        case BrowserZone::PresetRow:
            selectPreset(hit.row);
            if (event.getNumberOfClicks() >= 2)
                choose();
            break;
        case BrowserZone::Load:
            choose();
            break;
        case BrowserZone::Audition:
            if (onAuditionToggled)
                onAuditionToggled(selectedIndex());
            break;
        case BrowserZone::Save:
            if (onSavePreset)
                onSavePreset();
            break;
        case BrowserZone::Open:
            if (onOpenPreset)
                onOpenPreset();
            break;
    }
}

void PresetBrowserComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!holds(listColumn, toDesign(event.position)))
        return;
    const int count = static_cast<int>(rows.size());
    const float last = count < 2 ? 0.0f : static_cast<float>(count - 1);
    scrollTarget = juce::jlimit(0.0f, last, scrollTarget - wheelRowsPerUnit * wheel.deltaY);
    startScrollAnimation();
}

bool PresetBrowserComponent::keyPressed(const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto modifiers = key.getModifiers();
    const bool plain =
        !(modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown());

    if (code == juce::KeyPress::spaceKey)
    {
        if (auditionAvailable() && onAuditionToggled)
            onAuditionToggled(selectedIndex());
        return true;
    }
    if (!plain)
        return false;

    if (code == juce::KeyPress::returnKey)
    {
        choose();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int category = highlightedCategory;
        if (category >= 0 && category < static_cast<int>(categories.size()))
        {
            const int size = static_cast<int>(categories[static_cast<size_t>(category)].presets.size());
            if (size > 0)
            {
                int position = 0;
                if (category == selectedCategory)
                {
                    const int step = code == juce::KeyPress::upKey ? -1 : 1;
                    position = ((selectedPreset + step) % size + size) % size;
                }
                selectPreset(findPresetRow(category, position));
            }
        }
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int count = static_cast<int>(categories.size());
        if (count > 0)
        {
            const int step = code == juce::KeyPress::leftKey ? -1 : 1;
            highlightedCategory = ((highlightedCategory + step) % count + count) % count;
            scrollToCategory(highlightedCategory);
        }
        return true;
    }
    return false;
}

void PresetBrowserComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x4c)));
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) / designWidth,
                                                static_cast<float>(getHeight()) / designHeight));

    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x61)));
    g.fillRoundedRectangle(box.translated(0.0f, 5.0f), 4.0f);
    g.setColour(browserPanel);
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(browserOutline);
    g.drawRoundedRectangle(box, 4.0f, 1.0f);

    paintCategories(g);
    paintList(g);
    paintInformation(g);
    paintIcons(g);
    paintButtons(g);
}

void PresetBrowserComponent::paintCategories(juce::Graphics& g)
{
    g.setColour(browserCategoryColumn);
    g.fillRect(105.0f, 88.0f, 160.0f, 460.0f);
    const auto white = juce::Colours::white;
    for (int i = 0; i < static_cast<int>(categories.size()); ++i)
    {
        const float y = categoryTop + categoryPitch * static_cast<float>(i);
        const bool highlighted = i == highlightedCategory;
        if (highlighted)
        {
            g.setColour(white.withAlpha(static_cast<juce::uint8>(0x14)));
            g.fillRect(categoryLeft, y, 158.0f, categoryHeight);
            g.setColour(panelAccent);
            g.fillRect(categoryLeft, y + 6.0f, 3.0f, 46.0f);
        }
        else if (hoverZone == BrowserZone::CategoryRow && hoverRow == i)
        {
            g.setColour(white.withAlpha(static_cast<juce::uint8>(0x09)));
            g.fillRect(categoryLeft, y, 158.0f, categoryHeight);
        }
        drawFittedText(g, localizedName(categories[static_cast<size_t>(i)], style.language), latinFont(style, 15.0f),
                       highlighted ? panelAccent : browserMutedText, juce::Justification::centredLeft,
                       { 123.0f, y + 6.0f, 124.0f, 46.0f });
    }
}

void PresetBrowserComponent::paintList(juce::Graphics& g)
{
    g.setColour(browserPresetColumn);
    g.fillRect(listColumn);

    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(277, 99, 246, 408);
    const auto white = juce::Colours::white;
    const int count = static_cast<int>(rows.size());
    const int selectedRow = findPresetRow(selectedCategory, selectedPreset);
    for (int n = std::max(0, static_cast<int>(std::floor(scrollPosition)));
         n < count && static_cast<float>(n) < scrollPosition + static_cast<float>(visibleRows); ++n)
    {
        const auto& row = rows[static_cast<size_t>(n)];
        const float y = listTop + rowPitch * (static_cast<float>(n) - scrollPosition);
        const auto& category = categories[static_cast<size_t>(row.category)];
        if (row.header)
        {
            g.setColour(white.withAlpha(static_cast<juce::uint8>(0x09)));
            g.fillRect(listLeft, y + 7.0f, 246.0f, 34.0f);
            drawFittedText(g, localizedName(category, style.language), latinFont(style, 13.0f), browserCategoryText,
                           juce::Justification::centredLeft, { 286.0f, y + 7.0f, 228.0f, 34.0f });
        }
        else
        {
            const auto& preset = category.presets[static_cast<size_t>(row.preset)];
            const bool selected = n == selectedRow;
            if (hoverZone == BrowserZone::PresetRow && hoverRow == n)
            {
                g.setColour(white.withAlpha(static_cast<juce::uint8>(0x09)));
                g.fillRect(listLeft, y, 246.0f, rowHeight);
            }
            float x = 286.0f;
            if (preset.index == currentPresetIndex && !selected)
            {
                g.setColour(panelAccent);
                g.fillEllipse(285.0f, y + 22.0f, 4.0f, 4.0f);
                x = 294.0f;
            }
            drawFittedText(g, localizedName(preset, style.language), latinFont(style, 14.0f),
                           selected ? panelAccent : browserText, juce::Justification::centredLeft,
                           { x, y, 495.0f - x, rowHeight });
            if (selected)
            {
                juce::Path check;
                check.startNewSubPath(503.0f, y + 24.0f);
                check.lineTo(508.0f, y + 29.0f);
                check.lineTo(516.0f, y + 18.0f);
                g.setColour(panelAccent);
                g.strokePath(check, markStroke);
            }
            if (n != count - 1)
            {
                g.setColour(browserOutline.withAlpha(static_cast<juce::uint8>(0xa6)));
                g.fillRect(285.0f, std::floor(y + 49.0f), 230.0f, 1.0f);
            }
        }
    }
}

void PresetBrowserComponent::paintIcons(juce::Graphics& g)
{
    const std::pair<juce::Rectangle<float>, BrowserZone> icons[] = { { saveZone, BrowserZone::Save },
                                                                     { openZone, BrowserZone::Open } };
    for (const auto& [area, zone] : icons)
    {
        const bool hovered = hoverZone == zone;
        if (hovered)
        {
            g.setColour(browserText.withAlpha(static_cast<juce::uint8>(0x0d)));
            g.fillRoundedRectangle(area, 4.0f);
        }
        auto icon = zone == BrowserZone::Save ? saveIcon() : openIcon();
        icon.setUsingNonZeroWinding(true);
        icon.applyTransform(juce::AffineTransform::scale(0.72f).translated(area.getX() + 6.0f, area.getY() + 6.0f));
        g.setColour(hovered ? browserText : browserMutedText.withAlpha(static_cast<juce::uint8>(0xc7)));
        g.fillPath(icon);
    }
}

void PresetBrowserComponent::updateDescriptionLayout(const FactoryPresetInfo& preset, const juce::String& description)
{
    if (description == layoutText && preset.id == layoutPresetId && style.language == layoutLanguage)
        return;
    layoutText = description;
    layoutPresetId = preset.id;
    layoutLanguage = style.language;
    ++descriptionLayoutBuilds;

    const auto lines = juce::StringArray::fromLines(description);
    const auto colour = browserText.withAlpha(static_cast<juce::uint8>(0xe6));
    // Shrinks in half steps, from 13 down to 10 at most, until the description fits its box.
    for (float height = descriptionStartHeight;; height -= descriptionHeightStep)
    {
        juce::TextLayout layout;
        float top = 0.0f;
        for (const auto& line : lines)
        {
            juce::AttributedString paragraph;
            paragraph.setJustification(juce::Justification::topLeft);
            paragraph.setWordWrap(juce::AttributedString::byWord);
            paragraph.append(line, latinFont(style, height), colour);
            // Chinese and Japanese have no spaces to wrap at; JUCE 7 would leave them on one line.
            const auto lineLayout = layoutWrappedText(paragraph, descriptionWidth);
            for (int i = 0; i < lineLayout.getNumLines(); ++i)
            {
                auto moved = std::make_unique<juce::TextLayout::Line>(lineLayout.getLine(i));
                moved->lineOrigin.y += top;
                layout.addLine(std::move(moved));
            }
            top += lineLayout.getHeight() + paragraphGap;
        }
        layout.recalculateSize();
        descriptionLayout = std::move(layout);
        if (!(top - paragraphGap > descriptionHeight && height - descriptionHeightStep >= descriptionMinHeight))
            break;
    }
}

void PresetBrowserComponent::paintInformation(juce::Graphics& g)
{
    g.setColour(browserInfoHeader);
    g.fillRect(535.0f, 88.0f, 360.0f, 460.0f);
    g.setColour(browserOutline);
    g.fillRect(535.0f, 88.0f, 1.0f, 460.0f);

    drawFittedText(g, translateUi("Preset info", style.language), latinFont(style, 10.0f), browserMutedText,
                   juce::Justification::centredLeft, { 558.0f, 108.0f, 314.0f, 16.0f });

    if (const auto* preset = selectedInfo())
    {
        const auto name = localizedName(*preset, style.language);
        const auto font = fitFontToWidth(latinFont(style, 20.0f), name, 294.0f);
        drawFittedText(g, name, font, browserText, juce::Justification::centredLeft, { 558.0f, 139.0f, 294.0f, 27.0f });
        if (currentPresetEdited && preset->index == currentPresetIndex)
        {
            const float w = measureTextWidth(font, name);
            drawFittedText(g, "*", font, browserText, juce::Justification::centredLeft,
                           { 558.0f + std::min(298.0f, w) + 4.0f, 139.0f, 12.0f, 27.0f });
        }

        updateDescriptionLayout(*preset, localizedDescription(*preset, style.language));
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(juce::Rectangle<float>(descriptionLeft, descriptionTop, descriptionWidth, descriptionHeight)
                               .toNearestInt());
        descriptionLayout.draw(g, { descriptionLeft, descriptionTop, descriptionWidth, descriptionLayout.getHeight() });
    }

    g.setColour(browserOutline);
    g.fillRect(558.0f, 477.0f, 314.0f, 1.0f);
}

void PresetBrowserComponent::paintButtons(juce::Graphics& g)
{
    // Audition: play triangle, or the stop square inside its progress ring while it plays.
    const bool available = auditionAvailable();
    const auto c = available ? panelAccent : browserMutedText.withAlpha(static_cast<juce::uint8>(0x40));
    g.setColour(available
                    ? panelAccent.withAlpha(static_cast<juce::uint8>(hoverZone == BrowserZone::Audition ? 0x29 : 0x05))
                    : browserMutedText.withAlpha(static_cast<juce::uint8>(0x05)));
    g.fillRect(auditionZone);
    g.setColour(c);
    g.drawRect(auditionZone, 1.0f);
    if (available && auditionActive)
    {
        g.setColour(c.withAlpha(static_cast<juce::uint8>(0x33)));
        g.drawEllipse(563.0f, 503.0f, 24.0f, 24.0f, 1.5f);
        juce::Path arc;
        arc.addCentredArc(575.0f, 515.0f, 12.0f, 12.0f, 0.0f, 0.0f,
                          juce::jlimit(0.0f, 1.0f, auditionProgress) * juce::MathConstants<float>::twoPi, true);
        g.setColour(c);
        g.strokePath(arc, markStroke);
        g.fillRect(571.5f, 511.5f, 7.0f, 7.0f);
    }
    else
    {
        juce::Path play;
        play.addTriangle(572.0f, 510.0f, 572.0f, 520.0f, 580.0f, 515.0f);
        g.setColour(c);
        g.fillPath(play);
    }

    const bool cancelHovered = hoverZone == BrowserZone::Cancel;
    g.setColour(panelAccent.withAlpha(static_cast<juce::uint8>(cancelHovered ? 0x29 : 0x05)));
    g.fillRect(cancelZone);
    g.setColour(panelAccent.withAlpha(static_cast<juce::uint8>(cancelHovered ? 0xff : 0xb8)));
    g.drawRect(cancelZone, 1.0f);
    drawFittedText(g, translateUi("CANCEL", style.language), latinFont(style, 11.5f),
                   panelAccent.withAlpha(static_cast<juce::uint8>(cancelHovered ? 0xff : 0xe0)),
                   juce::Justification::centred, cancelZone);

    g.setColour(hoverZone == BrowserZone::Load ? panelAccent.brighter(0.1f) : panelAccent);
    g.fillRect(confirmZone);
    drawFittedText(g, translateUi("CONFIRM", style.language), latinFont(style, 11.5f), juce::Colours::white,
                   juce::Justification::centred, confirmZone);
}
} // namespace tg::ui
