#pragma once

#include "editor/look/Style.h"

#include <functional>

// The list a choice box opens inside the editor window, directly above or below the box: it grows
// and fades in over 150 ms, highlights the row under the mouse, marks the selected row, answers
// the arrow keys, Return and Escape, and closes with the same animation. A press anywhere else in
// the host closes it. Message thread only.
class ChoiceMenu : public juce::Component, private juce::Timer
{
public:
    ChoiceMenu(const tg::ui::Style& style, juce::StringArray items, std::function<void(int)> onChoose,
               std::function<void()> onDismiss, int selectedIndex);
    ~ChoiceMenu() override;

    // Opens the menu in `host` beside `box` (given in the host's coordinates).
    void show(juce::Component& host, juce::Rectangle<int> box);

    // Starts the close animation unless it already runs. Once it ends the menu hides and posts
    // onDismiss, which deletes it.
    void requestClose();

    bool isClosing() const { return closing; }
    float getProgress() const { return progress; }
    bool opensUpwards() const { return opensUpward; }
    int getHoverIndex() const { return hoverIndex; }
    int getRowHeight() const { return rowHeight; }
    int getFullHeight() const { return fullHeight; }

    // The row under a point in menu coordinates, or -1.
    int rowAt(juce::Point<float> p) const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusLost(FocusChangeType cause) override;

    // Advances the animation; the timer calls it every 16 ms while it runs.
    void timerCallback() override;

    static constexpr double animationMilliseconds = 150.0;
    static constexpr float chooseFromProgress = 0.92f;
    static constexpr float dragCancelPixels = 6.0f;

private:
    void choose(int row);
    void startAnimation();

    const tg::ui::Style& style;
    juce::StringArray items;
    juce::WeakReference<juce::Component> host;
    std::function<void(int)> onChoose;
    std::function<void()> onDismiss;
    juce::Rectangle<int> anchor;
    juce::Point<float> pressPosition;
    int selectedIndex;
    int hoverIndex = -1;
    int rowHeight = 29;
    int fullHeight = 1;
    int menuWidth = 118;
    int menuX = 0;
    float progress = 0.0f;
    float progressFrom = 0.0f;
    double animationStart = 0.0;
    bool opensUpward = false;
    bool closing = false;
    bool pressArmed = false;
    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChoiceMenu)
};
