#pragma once

#include "ui/presets/PresetBrowserComponent.h"

// Reads and writes the browser's own state, which no caller sees: the preset in force and the
// selection, the scroll, the hover, the audition it shows and the description cache.
// Tests use it to set a scene up or check what a step left behind.
struct BrowserProbe
{
#define TVG_BROWSER_PROBE_FIELD(name)                                                     \
    static auto& name(tg::ui::PresetBrowserComponent& browser) { return browser.name; } \
    static const auto& name(const tg::ui::PresetBrowserComponent& browser) { return browser.name; }

    TVG_BROWSER_PROBE_FIELD(rows)
    TVG_BROWSER_PROBE_FIELD(currentPresetIndex)
    TVG_BROWSER_PROBE_FIELD(highlightedCategory)
    TVG_BROWSER_PROBE_FIELD(selectedPreset)
    TVG_BROWSER_PROBE_FIELD(scrollPosition)
    TVG_BROWSER_PROBE_FIELD(scrollTarget)
    TVG_BROWSER_PROBE_FIELD(descriptionLayout)
    TVG_BROWSER_PROBE_FIELD(layoutPresetId)
    TVG_BROWSER_PROBE_FIELD(layoutLanguage)
    TVG_BROWSER_PROBE_FIELD(hoverZone)
    TVG_BROWSER_PROBE_FIELD(hoverRow)
    TVG_BROWSER_PROBE_FIELD(auditionActive)
    TVG_BROWSER_PROBE_FIELD(descriptionLayoutBuilds)
#undef TVG_BROWSER_PROBE_FIELD
};
