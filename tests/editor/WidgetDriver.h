#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Finds widgets by id and lets the message loop run.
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

// Runs posted messages and timers for a while.
inline void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }
} // namespace widget_driver
