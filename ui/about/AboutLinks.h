#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace tg::ui
{
// The only web addresses the About page may ever open. Opening an address runs it through the
// shell on Linux, so each is a fixed text of plain URL characters and the layout file uses them
// letter for letter: the maker's home, support and studio pages, then the credited people's pages.
inline constexpr std::array<const char*, 8> allowedAboutLinks {
    "https://korvex-tonemarch.example.com/",
    "https://korvex-tonemarch.example.com/support/torvale-guitar",
    "https://korvex-tonemarch.example.com/torvale-labs",
    "https://video.example.org/channel/mira-holt",
    "https://video.example.org/channel/jun-okada",
    "https://video.example.org/channel/lena-varga",
    "https://video.example.org/channel/sami-rahn",
    "https://video.example.org/channel/theo-brandt",
};

// True exactly when `address` is one of the allowed addresses, compared whole and case-sensitive.
bool isAllowedAboutLink(const juce::String& address);

// What opens an allowed address; by default the system's web browser.
using AboutLinkLauncher = std::function<void(const juce::String& address)>;

// Replaces the launcher and returns the one it replaces. Tests install one that only records, so
// no test ever starts a browser.
AboutLinkLauncher setAboutLinkLauncher(AboutLinkLauncher launcher);

// The one way the editor opens a web address: only an allowed one reaches the launcher. Returns
// whether it was passed on.
bool openAboutLink(const juce::String& address);
} // namespace tg::ui
