/*
 * Lists the items in rows beside a box and reports the chosen row through a callback. show fixes
 * the geometry once; after that timerCallback derives bounds and opacity from progress, for
 * opening and closing alike. Mouse and arrow keys share hoverIndex, and a click or Return ends in
 * choose, which starts the close before it calls the handler. Escape, lost focus and a press
 * outside go through requestClose as well, and the end of that animation posts onDismiss.
 */
#include "editor/widgets/ChoiceMenu.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "ui/language/Translations.h"

#include <algorithm>
#include <cmath>

using namespace PanelPalette;

namespace
{
constexpr int timerMilliseconds = 16;
constexpr int minimumRowHeight = 27;
constexpr int minimumWidth = 118;
constexpr int padding = 4; // above the first row, below the last, and between menu and box
const juce::Colour menuBackground = panelMenuBackground.withAlpha(juce::uint8(0xf5));
} // namespace

// The style is kept by reference and read at each paint, so it must outlive the menu.
ChoiceMenu::ChoiceMenu(const tg::ui::Style& styleToUse, juce::StringArray itemTexts, std::function<void(int)> chosen,
                       std::function<void()> dismissed, int selected)
    : style(styleToUse)
    , items(std::move(itemTexts))
    , onChoose(std::move(chosen))
    , onDismiss(std::move(dismissed))
    , selectedIndex(selected)
{
    setName("Choice menu");
    setComponentID("tg-choice-menu");
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

ChoiceMenu::~ChoiceMenu()
{
    stopTimer();
    // The host holds a plain pointer to its mouse listeners, so the menu has to take itself off
    // the list. The weak reference reads null if the host was deleted first.
    if (auto* h = host.get())
        h->removeMouseListener(this);
}

void ChoiceMenu::show(juce::Component& hostComponent, juce::Rectangle<int> box)
{
    host = &hostComponent;
    anchor = box;
    rowHeight = std::max(minimumRowHeight, box.getHeight());
    const int n = std::max(1, items.size());
    // Five rows of 29 give 5 * 29 + 8 = 153. Opening upward then needs the box at y 157 or more;
    // opening downward needs 157 pixels below the box, gap included.
    fullHeight = n * rowHeight + 2 * padding;
    menuWidth = std::max(minimumWidth, box.getWidth());
    // Upward whenever it fits above the box, and also when it fits neither way.
    opensUpward =
        fullHeight <= box.getY() - padding || hostComponent.getHeight() < box.getBottom() + n * rowHeight + 3 * padding;
    // Shifts the menu left to stay inside the host: in a host 400 wide, a menu of 118 for a box at
    // x 350 starts at 282. A menu wider than the host starts at 0.
    menuX = box.getX() < 0 ? 0 : std::min(box.getX(), std::max(hostComponent.getWidth() - menuWidth, 0));

    setVisible(true);
    hostComponent.addChildComponent(this);
    hostComponent.addMouseListener(this, true);
    toFront(false);
    closing = false;
    progress = 0.0f;
    progressFrom = 0.0f;
    startAnimation();
    if (isShowing())
        grabKeyboardFocus();
}

void ChoiceMenu::startAnimation()
{
    animationStart = juce::Time::getMillisecondCounterHiRes();
    startTimer(timerMilliseconds);
    // Applies the first frame now instead of one tick later, so show has the bounds in place
    // before it asks for focus.
    timerCallback();
}

void ChoiceMenu::requestClose()
{
    if (closing)
        return;
    closing = true;
    // Closing starts from the progress reached so far, so a menu dismissed half open shrinks from
    // there without a jump.
    progressFrom = progress;
    startAnimation();
}

void ChoiceMenu::timerCallback()
{
    const double t =
        juce::jlimit(0.0, 1.0, (juce::Time::getMillisecondCounterHiRes() - animationStart) / animationMilliseconds);
    // Cubic ease-out: at 75 ms t is 0.5 and eased is 0.875, so an opening from 0 stands at 0.875
    // and a closing from 1 at 0.125.
    const double eased = 1.0 - std::pow(1.0 - t, 3.0);
    const float target = closing ? 0.0f : 1.0f;
    progress = progressFrom + static_cast<float>(eased) * (target - progressFrom);

    const int h = std::max(1, juce::roundToInt(static_cast<float>(fullHeight) * progress));
    const int y = opensUpward ? anchor.getY() - h - padding : anchor.getBottom() + padding;
    setBounds(menuX, y, menuWidth, h);
    setAlpha(static_cast<float>(juce::jlimit(0, 255, juce::roundToInt((0.45f + 0.55f * progress) * 255.0f))) / 255.0f);
    repaint();

    if (t < 1.0)
        return;
    stopTimer();
    if (closing)
    {
        setVisible(false);
        // The box deletes the menu when this runs, never inside its own timer callback.
        juce::MessageManager::callAsync(onDismiss);
    }
}

int ChoiceMenu::rowAt(juce::Point<float> p) const
{
    if (!getLocalBounds().toFloat().contains(p))
        return -1;
    // An upward menu shows the lower end of its content while it is short, so the hidden part is
    // added back. With fullHeight 153, height 100 and rows of 29, y 10 becomes 63 and the row is
    // (63 - 4) / 29 = 2.
    const int contentY = juce::roundToInt(p.y) + (opensUpward ? fullHeight - getHeight() : 0);
    // Integer division truncates toward zero, so without this test the top padding would count as
    // row 0.
    if (contentY < padding)
        return -1;
    const int index = (contentY - padding) / std::max(1, rowHeight);
    return index < items.size() ? index : -1;
}

// Mouse events arrive twice for presses on the menu itself (as its own and through the host's
// listener list) and once from anywhere else in the host; every handler tolerates the repeat.
void ChoiceMenu::mouseMove(const juce::MouseEvent& e)
{
    const int row = rowAt(e.getEventRelativeTo(this).position);
    if (row != hoverIndex)
    {
        hoverIndex = row;
        repaint();
    }
}

void ChoiceMenu::mouseExit(const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void ChoiceMenu::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(this).position;
    if (!getLocalBounds().toFloat().contains(p))
    {
        requestClose();
        return;
    }
    pressPosition = p;
    dragged = false;
    pressArmed =
        e.mods.isLeftButtonDown() && !e.mods.isRightButtonDown() && !e.mods.isCtrlDown() && !e.mods.isPopupMenu();
}

void ChoiceMenu::mouseDrag(const juce::MouseEvent& e)
{
    if (!pressArmed)
        return;
    const auto p = e.getEventRelativeTo(this).position;
    // Stays set until the next press, so dragging away and back still chooses nothing.
    if (e.mouseWasDraggedSinceMouseDown() || p.getDistanceFrom(pressPosition) >= dragCancelPixels)
        dragged = true;
}

void ChoiceMenu::mouseUp(const juce::MouseEvent& e)
{
    const bool armed = pressArmed;
    // Cleared before the checks, so the second delivery of the same release finds the menu unarmed
    // and cannot choose twice.
    pressArmed = false;
    const auto p = e.getEventRelativeTo(this).position;
    if (closing || progress < chooseFromProgress || !armed || dragged || e.mouseWasDraggedSinceMouseDown()
        || p.getDistanceFrom(pressPosition) >= dragCancelPixels)
        return;
    const int row = rowAt(p);
    if (row >= 0)
        choose(row);
}

// The menu closes before the handler runs: the handler may hide the box, which deletes this menu
// at once, so nothing here touches the menu after the call.
void ChoiceMenu::choose(int row)
{
    selectedIndex = row;
    // Copied to the stack because deleting the menu during the call also destroys onChoose, the
    // very function that would be running.
    auto handler = onChoose;
    requestClose();
    if (handler)
        handler(row);
}

bool ChoiceMenu::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        requestClose();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::downKey))
    {
        // The first arrow key moves on from the selected row. With neither a hovered nor a
        // selected row, both arrows land on row 0, and the ends do not wrap.
        const int from = hoverIndex >= 0 ? hoverIndex : selectedIndex;
        const int step = key.isKeyCode(juce::KeyPress::upKey) ? -1 : 1;
        hoverIndex = juce::jlimit(0, std::max(1, items.size()) - 1, from + step);
        repaint();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::returnKey) && juce::isPositiveAndBelow(hoverIndex, items.size()))
    {
        choose(hoverIndex);
        return true;
    }
    return false;
}

void ChoiceMenu::focusLost(FocusChangeType) { requestClose(); }

void ChoiceMenu::paint(juce::Graphics& g)
{
    const int width = getWidth();
    // Frame and rows are laid out at full height and the component's bounds cut them off. For an
    // upward menu this is negative until fully open, which keeps the last row next to the box.
    const int contentTop = opensUpward ? getHeight() - fullHeight : 0;
    const juce::Rectangle<float> frame(0.5f, float(contentTop) + 0.5f, float(width) - 1.0f, float(fullHeight) - 1.0f);
    g.setColour(menuBackground);
    g.fillRoundedRectangle(frame, 4.0f);
    g.setColour(panelMenuOutline);
    g.drawRoundedRectangle(frame, 4.0f, 1.0f);

    g.setFont(tg::ui::makeUiFont(style, tg::ui::UiFontRole::Latin, std::max(float(rowHeight) * 0.39f, 11.0f)));
    for (int i = 0; i < items.size(); ++i)
    {
        const int top = i * rowHeight + contentTop + padding;
        if (top >= getHeight() || top + rowHeight <= 0)
            continue;
        if (i == hoverIndex)
        {
            g.setColour(panelMenuHover);
            g.fillRoundedRectangle(5.0f, float(top + 1), float(std::max(width - 10, 0)),
                                   float(std::max(rowHeight - 2, 0)), 2.5f);
        }
        const bool selected = i == selectedIndex;
        if (selected)
        {
            g.setColour(panelAccent);
            g.fillRoundedRectangle(6.0f, float(top + 5), 2.5f, float(rowHeight - 10), 1.2f);
        }
        g.setColour(selected ? panelText : panelMutedText);
        g.drawFittedText(tg::ui::translateUi(items[i], style.language),
                         { 16, top + 3, std::max(width - 32, 0), std::max(rowHeight - 6, 0) },
                         juce::Justification::centredLeft, 1, 0.82f);
        if (selected)
        {
            g.setColour(panelAccent);
            g.fillEllipse(float(width - 14) - 2.5f, float(top) + float(rowHeight) * 0.5f - 2.5f, 5.0f, 5.0f);
        }
    }
}
