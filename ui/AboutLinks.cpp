/*
 * Tells whether an address equals one entry of a fixed list exactly.
 */
#include "ui/AboutLinks.h"

namespace tg::ui
{
bool isAllowedAboutLink(const juce::String& address)
{
    for (const char* allowed : allowedAboutLinks)
        if (address == juce::String(allowed))
            return true;
    return false;
}
} // namespace tg::ui
