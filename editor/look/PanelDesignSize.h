#pragma once

// The size the panel is laid out at, in design units, and drawn scaled to its window from. The
// About page and the preset browser cover the whole panel and are laid out at it too.
inline constexpr int panelDesignWidth = 1000;
inline constexpr int panelDesignHeight = 660;
