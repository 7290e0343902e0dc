#include "editor/look/Style.h"

#include "editor/text/EmbeddedTypeface.h"
#include "editor/text/TextWrap.h"
#include "editor/text/UiFonts.h"
#include "ui/files/EmbeddedResources.h"

#include <algorithm>
#include <vector>

namespace tg::ui
{
namespace
{
EmbeddedTypeface::Ptr loadEmbeddedTypeface(const char* fileName, EmbeddedTypeface::Ptr fallback)
{
    int size = 0;
    const char* data = findResourceByFilename(fileName, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    return EmbeddedTypeface::create(data, static_cast<size_t>(size), std::move(fallback));
}

struct EmbeddedFaces
{
    EmbeddedTypeface::Ptr text, light, latin, latinBold, cjk;
};

// Made once per process and shared by every style. Each face holds its own copy of the font file
// (FreeType keeps the bytes it is given) and the outlines of every glyph it has drawn: the CJK
// face alone is over 4 MB, which a copy per editor would add each time a window opens.
const EmbeddedFaces& embeddedFaces()
{
    static const EmbeddedFaces faces = [] {
        EmbeddedFaces loaded;
        loaded.cjk = loadEmbeddedTypeface("NotoSansSCMedium.ttf", nullptr);
        loaded.text = loadEmbeddedTypeface("NotoSansMedium.ttf", loaded.cjk);
        loaded.light = loadEmbeddedTypeface("NotoSansLight.ttf", loaded.cjk);
        loaded.latin = loadEmbeddedTypeface("ArimoRegular.ttf", loaded.cjk);
        loaded.latinBold = loadEmbeddedTypeface("ArimoBold.ttf", loaded.cjk);
        return loaded;
    }();
    return faces;
}

// The live styles, oldest first; the newest is JUCE's default look-and-feel. Message thread.
std::vector<Style*>& liveStyles()
{
    static std::vector<Style*> styles;
    return styles;
}

// The default look-and-feel from before the first live style, put back when the last one goes.
juce::WeakReference<juce::LookAndFeel>& defaultBeforeStyles()
{
    static juce::WeakReference<juce::LookAndFeel> before;
    return before;
}

void makeNewestStyleTheDefault()
{
    const auto& styles = liveStyles();
    Style* newest = styles.empty() ? nullptr : styles.back();
    juce::LookAndFeel::setDefaultLookAndFeel(newest != nullptr ? newest : defaultBeforeStyles().get());
    // Missing characters of fonts that are not ours go to the CJK face as well.
    const bool haveCjk = newest != nullptr && newest->cjkTypeface != nullptr;
    juce::Font::setFallbackFontName(haveCjk ? newest->cjkTypeface->getName() : juce::String());
    juce::Font::setFallbackFontStyle(haveCjk ? newest->cjkTypeface->getStyle() : juce::String());
    // Cached typefaces and glyphs were resolved through the previous default.
    juce::Typeface::clearTypefaceCache();
}

constexpr float tooltipFontHeight = 13.0f;
constexpr float tooltipMaxWidth = 400.0f;
// A message box is at least 350 pixels wide, and wider than this once its text needs wrapping,
// so lines broken at this width are never broken again.
constexpr float messageLineWidth = 400.0f;
} // namespace

Style::Style()
{
    const auto& faces = embeddedFaces();
    textTypeface = faces.text;
    lightTypeface = faces.light;
    latinTypeface = faces.latin;
    latinBoldTypeface = faces.latinBold;
    cjkTypeface = faces.cjk;
    setDefaultSansSerifTypeface(textTypeface);

    if (liveStyles().empty())
        defaultBeforeStyles() = &juce::LookAndFeel::getDefaultLookAndFeel();
    liveStyles().push_back(this);
    makeNewestStyleTheDefault();
}

Style::~Style()
{
    auto& styles = liveStyles();
    styles.erase(std::remove(styles.begin(), styles.end(), this), styles.end());
    makeNewestStyleTheDefault();
}

juce::Typeface::Ptr Style::getTypefaceForFont(const juce::Font& font)
{
    if (auto typeface = findUiTypeface(*this, font.getTypefaceName(), font.getTypefaceStyle()))
        return typeface;
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

namespace
{
juce::TextLayout layoutTooltip(const Style& style, const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centred);
    attributed.append(text, makeUiFont(style, UiFontRole::Text, tooltipFontHeight), colour);
    return layoutWrappedText(attributed, tooltipMaxWidth, true);
}
} // namespace

juce::Rectangle<int> Style::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                             juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip(*this, tipText, juce::Colours::black);
    const auto width = static_cast<int>(layout.getWidth() + 14.0f);
    const auto height = static_cast<int>(layout.getHeight() + 6.0f);
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6,
                                width, height)
        .constrainedWithin(parentArea);
}

void Style::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds(static_cast<float>(width), static_cast<float>(height));
    constexpr float cornerSize = 5.0f;
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, cornerSize);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle(bounds.reduced(0.5f), cornerSize, 1.0f);
    layoutTooltip(*this, text, findColour(juce::TooltipWindow::textColourId)).draw(g, bounds);
}

juce::AlertWindow* Style::createAlertWindow(const juce::String& title, const juce::String& message,
                                            const juce::String& button1, const juce::String& button2,
                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                            int numButtons, juce::Component* associatedComponent)
{
    juce::AttributedString attributed;
    attributed.append(message, getAlertWindowMessageFont());
    const auto wrapped = breakLinesToFit(attributed, messageLineWidth).getText();
    return juce::LookAndFeel_V4::createAlertWindow(title, wrapped, button1, button2, button3, iconType, numButtons,
                                                   associatedComponent);
}
} // namespace tg::ui
