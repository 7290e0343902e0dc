#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drives widgets headless, the way JUCE's own event dispatch would.
namespace widget_driver
{
// findChildWithID looks at direct children only.
inline juce::Component* findById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

// A mouse event on `target` at `position` (target coordinates), pressed at `pressPosition`.
inline juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> position,
                                   juce::ModifierKeys mods = leftButton, juce::Point<float> pressPosition = {},
                                   bool draggedSincePress = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             pressPosition,
             now,
             1,
             draggedSincePress };
}

// Runs posted messages and timers for a while.
inline void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }
} // namespace widget_driver
