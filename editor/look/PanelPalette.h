#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour of the editor, the About page and the preset browser, by what it paints.
namespace PanelPalette
{
inline const juce::Colour panelBackground { 0xff242831 };
inline const juce::Colour panelHeader { 0xff1f1f23 };
inline const juce::Colour panelStrip { 0xff1b1f25 };
inline const juce::Colour panelCard { 0xff20242a }; // always drawn brightened by 0.025
inline const juce::Colour panelField { 0xff15191e };
inline const juce::Colour panelOutline { 0xff3b4149 };
inline const juce::Colour panelMutedText { 0xffaeb5bd };
inline const juce::Colour panelText { 0xfff3f1ec };
inline const juce::Colour panelBrightText { 0xfff3f5f7 };
inline const juce::Colour panelAccent { 0xff64d8df };
inline const juce::Colour panelAccentYellow { 0xfff3d570 };

// Top bar.
inline const juce::Colour panelHeaderHover { 0xff27272b }; // the About button and the About page's close area
inline const juce::Colour panelPresetField { 0xff18181b };
inline const juce::Colour panelPresetText { 0xfff7f6f3 }; // its "Presets" caption at alpha 0xcc

// Pages and cards.
inline const juce::Colour panelPageArea { 0xff202429 }; // behind the controls of every page but BASIC
inline const juce::Colour panelCardRule { 0xff2b3037 }; // under a card's title
inline const juce::Colour panelTabHighlight { 0xff272e35 };
inline const juce::Colour panelNavigationFace { 0xff181c21 };
inline const juce::Colour panelNavigationHover { 0xff25282d };
inline const juce::Colour panelNavigationDown { 0xff2d3035 };

// Buttons, menus and sliders.
inline const juce::Colour panelButtonHover { 0xff2b3036 };
inline const juce::Colour panelButtonDown { 0xff343a40 };
inline const juce::Colour panelMenuBackground { 0xff14181d };
inline const juce::Colour panelMenuOutline { 0xff454c55 };
inline const juce::Colour panelMenuHover { 0xff282e35 };
inline const juce::Colour panelModelBoxShade { 0x66000000 }; // the large guitar-model box
inline const juce::Colour panelSliderTrack { 0xff11151b };
inline const juce::Colour panelKnobTrack { 0xff515861 };

// The envelope plot.
inline const juce::Colour panelPlotBackground { 0xff191e23 };
inline const juce::Colour panelPlotGrid { 0xff30373e };

// The About page.
inline const juce::Colour aboutLanguageFace { 0xff202327 };
inline const juce::Colour aboutLanguageText { 0xffbdc4ca };
inline const juce::Colour aboutLink { 0xffe6edf2 };
inline const juce::Colour aboutLinkUnderline { 0xff74818c };
inline const juce::Colour aboutCloseHover { 0xff303338 };
inline const juce::Colour aboutCloseCross { 0xffd6dce1 };

// The preset browser (its accent is panelAccent).
inline const juce::Colour browserPanel { 0xff181a1f };
inline const juce::Colour browserCategoryColumn { 0xff17191e };
inline const juce::Colour browserPresetColumn { 0xff1d1f24 };
inline const juce::Colour browserInfoHeader { 0xff1b1d22 };
inline const juce::Colour browserText { 0xfff2f0ec };
inline const juce::Colour browserMutedText { 0xffa7a8ab };
inline const juce::Colour browserOutline { 0xff383a40 };
inline const juce::Colour browserCategoryText { 0xff86a6b3 };
} // namespace PanelPalette
