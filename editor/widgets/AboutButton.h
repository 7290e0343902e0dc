#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A transparent hot area of the top bar ("About", "Factory preset"). It draws nothing: the panel
// paints the bar under it and its hover highlight. Its click is stricter than JUCE's: only a
// plain left press released inside without moving 6 pixels clicks. Message thread only.
class AboutButton : public juce::TextButton
{
public:
    AboutButton() = default;

    // Whether the pointer is over the button; the panel draws the highlight from it.
    bool isHovered() const { return hovered; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    static constexpr float dragCancelPixels = 6.0f;

protected:
    void paintButton(juce::Graphics&, bool, bool) override {}

private:
    bool contains(juce::Point<float> p) const;
    void updateHover(const juce::MouseEvent& e);
    void setHovered(bool isOver);

    juce::Point<float> pressPosition;
    bool hovered = false;
    bool pressed = false;
    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutButton)
};

// Gives the button its caption as text and component name and a pointing-hand cursor.
void makeAboutButton(AboutButton& button, const char* caption);
