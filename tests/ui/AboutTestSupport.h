#pragma once

#include "ui/about/AboutLinks.h"
#include "ui/about/AboutPanelImpl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for driving the About page headless.
namespace about_test
{
inline juce::var layoutElement(const juce::var& layout, const juce::String& id)
{
    if (const auto* elements = layout["elements"].getArray())
        for (const auto& element : *elements)
            if (element["id"] == id)
                return element;
    return {};
}

// A layout element made from JSON text, as the layout file would hold it.
inline juce::var parseElement(const juce::String& json) { return juce::JSON::parse(json); }

// A depth-first search, since findChildWithID only looks at direct children.
inline juce::Component* findById(juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById(*child, id))
            return found;
    }
    return nullptr;
}

// Records what would have been opened in a browser, for the life of one test.
class RecordedLaunches
{
public:
    RecordedLaunches()
        : previous(tg::ui::setAboutLinkLauncher([this](const juce::String& address) { opened.add(address); }))
    {
    }
    ~RecordedLaunches() { tg::ui::setAboutLinkLauncher(std::move(previous)); }

    juce::StringArray opened;

private:
    tg::ui::AboutLinkLauncher previous;
};
} // namespace about_test
