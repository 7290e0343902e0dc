/*
 * Plots two exponential fall curves, for the decay and release parameters, over one time axis
 * scaled to the longer of them. paint() reads the processor afresh, while refresh() keeps the last
 * pair of values it saw and reports whether either has changed. The caption is a separate label:
 * resized() places it below the plot and updateCaption() fills in its text, so a new value needs
 * both a repaint and a caption update.
 */
#include "editor/widgets/ResponsePlot.h"

#include "editor/look/PanelPalette.h"
#include "editor/look/Style.h"
#include "editor/text/ValueText.h"
#include "engine/ParameterTable.h"
#include "processor/InstrumentServices.h"
#include "ui/language/Translations.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float plotLeft = 14.0f;
constexpr float plotTop = 22.0f;
// exp(-6.907755) is -60 dB, where both curves end.
constexpr float sixtyDecibelsExponent = 6.907755f;
} // namespace

ResponsePlot::ResponsePlot(InstrumentServices& processorToUse, tg::ui::Style& styleToUse)
    : processor(processorToUse)
    , style(styleToUse)
{
}

void ResponsePlot::resized()
{
    // Leaves 12 pixels on each side; below a width of 25 the label gets zero width, never a
    // negative one.
    const int width = getWidth() < 25 ? 0 : getWidth() - 24;
    caption.setBounds(12, getHeight() - 18, width, 18);
}

void ResponsePlot::updateCaption()
{
    const auto language = style.language;
    const juce::String text = tg::ui::translateUi("Decay", language) + "  "
                              + formatTimeValue(processor.getParameterValue(TVG_PARAMETER_ID("decay"))) + "     /     "
                              + tg::ui::translateUi("Release", language) + "  "
                              + formatTimeValue(processor.getParameterValue(TVG_PARAMETER_ID("release")));
    caption.setText(text, juce::dontSendNotification);
}

bool ResponsePlot::refresh()
{
    const float decay = processor.getParameterValue(TVG_PARAMETER_ID("decay"));
    const float release = processor.getParameterValue(TVG_PARAMETER_ID("release"));
    if (decay == shownDecay && release == shownRelease)
        return false;
    // Storing the pair before returning makes each change count once: the next call with the same
    // values returns false.
    shownDecay = decay;
    shownRelease = release;
    return true;
}

void ResponsePlot::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.setColour(PanelPalette::panelPlotBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);

    // The margins are 14 on each side, 22 above and 28 below. A height of 150 leaves a plot of 100
    // that ends at 122, clear of the caption at 132.
    const float plotWidth = std::max(w - 28.0f, 0.0f);
    const float plotHeight = std::max(h - 50.0f, 0.0f);
    const float bottom = plotTop + plotHeight;

    g.setColour(PanelPalette::panelPlotGrid);
    if (plotHeight > 0.0f)
        for (int k = 1; k <= 4; ++k)
            g.fillRect(std::round(plotLeft + static_cast<float>(k) * plotWidth / 5.0f), plotTop, 1.0f, plotHeight);
    if (plotWidth > 0.0f)
        for (int k = 1; k <= 2; ++k)
            g.fillRect(plotLeft, std::round(plotTop + static_cast<float>(k) * plotHeight / 3.0f), plotWidth, 1.0f);

    // The floors keep longest above zero, since it divides both curves.
    const float decay = std::max(processor.getParameterValue(TVG_PARAMETER_ID("decay")), 0.001f);
    const float release = std::max(processor.getParameterValue(TVG_PARAMETER_ID("release")), 0.001f);
    const float longest = std::max(decay, release);

    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Counts physical pixels, so 500 units at a scale factor of 2 give 1000 segments.
    const int segments = juce::jlimit(400, 4096, juce::roundToInt(plotWidth * pixelScale));

    juce::Path decayCurve;
    juce::Path releaseCurve;
    // Starting at the bottom draws an upright attack, because the first loop point (t = 0) lies at
    // plotTop.
    decayCurve.startNewSubPath(plotLeft, bottom);
    releaseCurve.startNewSubPath(plotLeft, plotTop);
    for (int i = 0; i <= segments; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        const float y = bottom - std::exp(-sixtyDecibelsExponent * t) * plotHeight;
        // With a decay of 2 and a release of 0.5, the decay fills the width and the release ends
        // at a quarter of it.
        decayCurve.lineTo(plotLeft + plotWidth * t * decay / longest, y);
        releaseCurve.lineTo(plotLeft + plotWidth * t * release / longest, y);
    }

    const juce::PathStrokeType releaseStroke(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    const juce::PathStrokeType decayStroke(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour(PanelPalette::panelText.withAlpha(juce::uint8(204)));
    g.strokePath(releaseCurve, releaseStroke);
    g.setColour(PanelPalette::panelAccent);
    g.strokePath(decayCurve, decayStroke);
}
