/*
 * Checks addresses against the allowed list and passes accepted ones to a single launcher shared
 * by the whole process.
 */
#include "ui/about/AboutLinks.h"

#include <utility>

namespace tg::ui
{
namespace
{
AboutLinkLauncher& launcher()
{
    // Built on first use, so a replacement can go in before anything was opened.
    static AboutLinkLauncher current = [](const juce::String& address) { juce::URL(address).launchInDefaultBrowser(); };
    return current;
}
} // namespace

bool isAllowedAboutLink(const juce::String& address)
{
    for (const char* allowed : allowedAboutLinks)
        if (address == juce::String(allowed))
            return true;
    return false;
}

AboutLinkLauncher setAboutLinkLauncher(AboutLinkLauncher replacement)
{
    return std::exchange(launcher(), std::move(replacement));
}

bool openAboutLink(const juce::String& address)
{
    // Calling an empty std::function would throw, so an empty launcher counts as a refusal.
    if (!isAllowedAboutLink(address) || !launcher())
        return false;
    launcher()(address);
    return true;
}
} // namespace tg::ui
