#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's colours, shared by the look-and-feel and the widgets.
namespace PanelPalette
{
inline const juce::Colour panelBackground{ 0xff242831 };
inline const juce::Colour panelHeader{ 0xff1f1f23 };
inline const juce::Colour panelStrip{ 0xff1b1f25 };
inline const juce::Colour panelCard{ 0xff20242a }; // always drawn brightened by 0.025
inline const juce::Colour panelField{ 0xff15191e };
inline const juce::Colour panelOutline{ 0xff3b4149 };
inline const juce::Colour panelMutedText{ 0xffaeb5bd };
inline const juce::Colour panelText{ 0xfff3f1ec };
inline const juce::Colour panelBrightText{ 0xfff3f5f7 };
inline const juce::Colour panelAccent{ 0xff64d8df };
inline const juce::Colour panelAccentYellow{ 0xfff3d570 };
} // namespace PanelPalette
