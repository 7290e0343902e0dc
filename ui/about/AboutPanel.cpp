/*
 * Draws the About page from a JSON layout and turns mouse and key input into closing, opening
 * links and revealing the dedication. Layout, drawing and hit tests share one design coordinate
 * space: paint scales it up to pixels, and toDesign takes mouse positions back. A press is
 * recorded in mouseDown, spoiled by movement and consumed in mouseUp. Laid-out paragraphs are
 * cached per language, and both paint and refreshLanguage bring them up to date. The close area,
 * the close button and Escape all end in Impl::close.
 */
#include "ui/about/AboutPanel.h"

#include "editor/look/PanelPalette.h"
#include "editor/look/Style.h"
#include "editor/text/UiFonts.h"
#include "ui/about/AboutLinks.h"
#include "ui/about/AboutPanelImpl.h"
#include "ui/files/EmbeddedResources.h"
#include "ui/language/Translations.h"
#include "ui/language/UiSettings.h"

#include <utility>

namespace tg::ui
{
namespace
{
constexpr float headerHeight = 58.0f;
// The wordmark's corner of the header closes the page like the close button.
const juce::Rectangle<float> closeArea { 0.0f, 0.0f, 259.0f, headerHeight };
const juce::Rectangle<float> selectorArea { 804.0f, 17.0f, 116.0f, 25.0f };
const juce::Rectangle<float> closeButtonArea { 934.0f, 0.0f, 66.0f, headerHeight };
// A press that travels this far is a drag, not a click.
constexpr float clickMoveLimit = 6.0f;
// The seventh click on the version text shows the dedication.
constexpr int clicksBeforeSecret = 6;
// The divider reaches this far below the lowest paragraph's text.
constexpr float dividerOverhang = 2.0f;

// A missing resource gives an empty text; parsed as the layout, that yields no elements, so the
// page shows only its header and controls.
juce::String resourceText(const char* fileName)
{
    int size = 0;
    const char* data = findResourceByFilename(fileName, size);
    return data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
}

std::unique_ptr<juce::Drawable> loadWordmark()
{
    int size = 0;
    const char* data = findResourceByFilename("TorvaleGuitarWordmark.svg", size);
    return data != nullptr ? juce::Drawable::createFromImageData(data, static_cast<size_t>(size)) : nullptr;
}

const juce::Array<juce::var>& elementsOf(const juce::var& layout)
{
    // Gives callers a reference that stays valid when the layout has no element array; otherwise
    // the reference points into the layout itself.
    static const juce::Array<juce::var> none;
    const auto* elements = layout["elements"].getArray();
    return elements != nullptr ? *elements : none;
}

juce::Rectangle<int> scaledToPixels(juce::Rectangle<float> design, float scaleX, float scaleY)
{
    // At a scale of 1.5 both ways the close button's area (934, 0, 66 x 58) becomes (1401, 0, 99 x
    // 87).
    return { juce::roundToInt(design.getX() * scaleX), juce::roundToInt(design.getY() * scaleY),
             juce::roundToInt(design.getWidth() * scaleX), juce::roundToInt(design.getHeight() * scaleY) };
}

void drawLogo(juce::Graphics& g, const VectorLogo& logo, juce::Rectangle<float> box)
{
    if (logo.bounds.isEmpty())
        return;
    // Fitted into the box, centred, keeping its proportions; one colour whatever the file says.
    const auto s = std::min(box.getWidth() / logo.bounds.getWidth(), box.getHeight() / logo.bounds.getHeight());
    // The logo's own origin, once scaled, is subtracted because scaling comes first. A 200 x 50
    // logo in a 100 x 50 box gets s = 0.5 and is drawn 100 x 25, moved down 12.5 to sit in the
    // middle.
    const auto transform = juce::AffineTransform::scale(s).translated(
        box.getX() + (box.getWidth() - logo.bounds.getWidth() * s) / 2.0f - logo.bounds.getX() * s,
        box.getY() + (box.getHeight() - logo.bounds.getHeight() * s) / 2.0f - logo.bounds.getY() * s);
    g.setColour(PanelPalette::panelText);
    for (const auto& path : logo.paths)
        g.fillPath(path, transform);
}
} // namespace

AboutPanel::Impl::Impl(AboutPanel& ownerToUse, Style& styleToUse)
    : owner(ownerToUse)
    , style(styleToUse)
    , layout(juce::JSON::parse(resourceText("KragAboutLayout.json")))
    , wordmark(loadWordmark())
    , languageSelector(styleToUse)
{
    // Artwork and layout are read once, here; paragraphs wait for rebuildElements because they
    // depend on the language.
    loadVectorLogo(companyLogo, "KorvexLogo.zepui");
    loadVectorLogo(studioLogo, "TorvaleLabsLogo.zepui");
}

void AboutPanel::Impl::rebuildElements()
{
    // The language is the cache key, so paint can call this every time and pay only after a
    // change.
    const auto language = static_cast<int>(style.language);
    if (paragraphLanguage == language)
        return;
    paragraphs.clear();
    // Both links were found in the old text's areas. Clearing them also keeps a press begun before
    // the change from opening a link after it.
    hoverLink.clear();
    pressedLink.clear();
    // A paragraph that is not shown is not built, so it offers no link areas and does not lengthen
    // the divider.
    for (const auto& element : elementsOf(layout))
        if (element["kind"] == "paragraph" && isAboutElementShown(element))
            buildParagraph(paragraphs.emplace_back(), element, style);
    paragraphLanguage = language;
}

void AboutPanel::Impl::setSecretVisible(bool visible)
{
    if (visible == secretVisible)
        return;
    secretVisible = visible;
    // Mirrors the flag as a component property, readable without access to Impl.
    owner.getProperties().set("tgAboutSecretVisible", visible);
    owner.repaint();
}

void AboutPanel::Impl::resetPressState()
{
    // The count starts again with each opening, so clicks from separate visits do not add up to
    // the dedication.
    versionClickCount = 0;
    versionPressed = false;
    closeHover = false;
    closePressed = false;
    pressMoved = false;
    pressedLink.clear();
}

void AboutPanel::Impl::close()
{
    // State is reset and the page hidden before the callback, so `onClose` finds it already
    // closed.
    resetPressState();
    setSecretVisible(false);
    owner.setVisible(false);
    if (owner.onClose)
        owner.onClose();
}

juce::Rectangle<float> AboutPanel::Impl::versionElementBounds() const
{
    for (const auto& element : elementsOf(layout))
        if (element["binding"] == "version")
            return aboutElementBounds(element);
    // An empty rectangle contains no point, so without a version element no click is counted.
    return {};
}

juce::String AboutPanel::Impl::elementText(const juce::var& element, UiLanguage language) const
{
    return aboutElementText(element, language);
}

juce::String AboutPanel::Impl::shownText(const juce::var& element) const
{
    // Values of the running build take the place of the layout's text, except the version, which
    // follows its label: "Version" and "0.12.0" give "Version  0.12.0".
    const auto binding = element["binding"].toString();
    if (binding == "version")
        return elementText(element, style.language) + "  " + versionText;
    if (binding == "build")
        return buildText;
    if (element["id"] == "platform")
        return platformText;
    return elementText(element, style.language);
}

juce::String AboutPanel::Impl::linkAt(juce::Point<float> point) const
{
    // Paragraph links win over logos. They are returned even when not on the allowed list, so they
    // still react to hovering and are refused only on opening; a logo must pass the list here to
    // count as a link at all.
    for (const auto& paragraph : paragraphs)
        for (const auto& link : paragraph.linkAreas)
            if (link.area.contains(point))
            {
                if (link.url.isNotEmpty())
                    return link.url;
                // An area without an address ends the search in this paragraph only; later
                // paragraphs and the logos are still tried.
                break;
            }
    for (const auto& element : elementsOf(layout))
        if (element["kind"] == "logo" && isAboutElementShown(element) && aboutElementBounds(element).contains(point)
            && isAllowedAboutLink(element["url"].toString()))
            return element["url"].toString();
    return {};
}

juce::Point<float> AboutPanel::Impl::toDesign(juce::Point<float> pixels) const
{
    // The inverse of paint's scale: on a panel twice the design width, pixel x 400 becomes 200.
    // The minimum of 1 avoids dividing by zero before the panel has a size.
    return { pixels.x * designWidth / static_cast<float>(std::max(owner.getWidth(), 1)),
             pixels.y * designHeight / static_cast<float>(std::max(owner.getHeight(), 1)) };
}

AboutPanel::AboutPanel(Style& style)
    : impl(std::make_unique<Impl>(*this, style))
{
    setName("About Torvale Guitar");
    setComponentID("tg-about-panel");
    // Holds because paint fills the whole panel first.
    setOpaque(true);
    // Needed for Escape to reach keyPressed.
    setWantsKeyboardFocus(true);
    setVisible(false);
    getProperties().set("tgAboutSecretVisible", false);

    impl->languageSelector.onLanguageChange = [this](UiLanguage language) {
        // refreshLanguage reads the language from `style`, not from `chosen`, so `style.language`
        // must already hold the new one when this callback runs.
        saveUiLanguage(language, impl->style.language, [this](UiLanguage chosen) {
            refreshLanguage();
            if (onLanguageChanged)
                onLanguageChanged(chosen);
        });
    };
    impl->closeButton.onClick = [this] { impl->close(); };
    impl->closeButton.setButtonText(translateUi("Close", style.language));
    addAndMakeVisible(impl->languageSelector);
    addAndMakeVisible(impl->closeButton);
}

// Defined here, where Impl is complete, because unique_ptr needs that to delete it.
AboutPanel::~AboutPanel() = default;

void AboutPanel::refreshLanguage()
{
    // Rebuilding now rather than at the next paint gives mouse events in between the new link
    // areas.
    impl->rebuildElements();
    impl->languageSelector.setLanguageInForce(impl->style.language);
    impl->closeButton.setButtonText(translateUi("Close", impl->style.language));
    repaint();
}

void AboutPanel::setBuildTexts(const juce::String& version, const juce::String& build, const juce::String& platform)
{
    impl->versionText = version;
    impl->buildText = build;
    impl->platformText = platform;
    repaint();
}

void AboutPanel::resetForOpening()
{
    // Also covers a page that was hidden without going through Impl::close.
    impl->resetPressState();
    impl->setSecretVisible(false);
}

void AboutPanel::mouseMove(const juce::MouseEvent& e)
{
    const auto point = impl->toDesign(e.position);
    const bool overClose = closeArea.contains(point);
    auto link = impl->linkAt(point);
    // Mouse moves come in quick succession, so only a changed hover state repaints.
    if (overClose != impl->closeHover || link != impl->hoverLink)
    {
        impl->closeHover = overClose;
        impl->hoverLink = std::move(link);
        repaint();
    }
    setMouseCursor(impl->closeHover || impl->hoverLink.isNotEmpty() ? juce::MouseCursor::PointingHandCursor
                                                                    : juce::MouseCursor::NormalCursor);
}

// Sets hover and cursor on arrival, without waiting for the first move.
void AboutPanel::mouseEnter(const juce::MouseEvent& e) { mouseMove(e); }

void AboutPanel::mouseExit(const juce::MouseEvent&)
{
    impl->hoverLink.clear();
    impl->closeHover = false;
    // Leaving the page ends a press on the close area: releasing after coming back does not close.
    if (impl->closePressed)
        impl->pressMoved = true;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void AboutPanel::mouseDown(const juce::MouseEvent& e)
{
    const auto point = impl->toDesign(e.position);
    impl->pressPosition = point;
    impl->pressMoved = false;
    impl->closeHover = closeArea.contains(point);
    // Only a left press arms anything; after another button mouseUp finds no press to act on. One
    // press may arm both the version text and a link, and mouseUp settles which wins.
    const bool left = e.mods.isLeftButtonDown();
    impl->closePressed = left && impl->closeHover;
    impl->versionPressed = left && impl->versionElementBounds().contains(point);
    impl->pressedLink = left ? impl->linkAt(point) : juce::String();
    repaint();
}

void AboutPanel::mouseDrag(const juce::MouseEvent& e)
{
    const auto point = impl->toDesign(e.position);
    // The flag stays set: going from (100, 100) to (106, 100) reaches the limit, and moving back
    // does not make it a click again.
    if (e.mouseWasDraggedSinceMouseDown() || point.getDistanceFrom(impl->pressPosition) >= clickMoveLimit)
        impl->pressMoved = true;
    impl->closeHover = closeArea.contains(point);
    repaint();
}

void AboutPanel::mouseUp(const juce::MouseEvent& e)
{
    const auto point = impl->toDesign(e.position);
    // Measured again at the release point, which no drag event need have reported.
    const bool moved = impl->pressMoved || e.mouseWasDraggedSinceMouseDown()
                       || point.getDistanceFrom(impl->pressPosition) >= clickMoveLimit;
    impl->closeHover = closeArea.contains(point);
    // Cleared whatever the outcome, so one press cannot serve two releases.
    const bool pressedOnClose = std::exchange(impl->closePressed, false);
    if (impl->closeHover && pressedOnClose && !moved)
    {
        impl->close();
        return;
    }

    // A press on the version text counts clicks and never opens a link, whatever lies under it.
    if (std::exchange(impl->versionPressed, false))
    {
        impl->pressedLink.clear();
        // The increment stands last, so a click that moved or ended outside is not counted. The
        // old value is compared: the first click tests 0, the seventh tests 6 and passes.
        if (impl->versionElementBounds().contains(point) && !moved && impl->versionClickCount++ >= clicksBeforeSecret)
            impl->setSecretVisible(true);
        repaint();
        return;
    }

    const auto link = impl->linkAt(point);
    const auto pressed = std::exchange(impl->pressedLink, juce::String());
    // Compared by address, so press and release may fall in different areas of the same link.
    if (pressed.isNotEmpty() && pressed == link && !moved)
        openAboutLink(pressed); // refuses anything off the allow-list, the demonstration link included
    repaint();
}

bool AboutPanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape with a modifier is left unhandled, so JUCE can offer it to the parent component.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()
        || mods.isCommandDown())
        return false;
    impl->close();
    return true;
}

void AboutPanel::resized()
{
    // The child components need pixel bounds, since the transform in paint affects only the
    // panel's own drawing. Width and height scale independently.
    const auto scaleX = static_cast<float>(getWidth()) / designWidth;
    const auto scaleY = static_cast<float>(getHeight()) / designHeight;
    impl->languageSelector.setBounds(scaledToPixels(selectorArea, scaleX, scaleY));
    impl->closeButton.setBounds(scaledToPixels(closeButtonArea, scaleX, scaleY));
}

void AboutPanel::paint(juce::Graphics& g)
{
    // Must come before the loop below, whose divider and paragraph branches read the laid-out
    // paragraphs.
    impl->rebuildElements();

    g.fillAll(PanelPalette::panelBackground);
    // From here on all coordinates are design units.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) / designWidth,
                                                static_cast<float>(getHeight()) / designHeight));
    g.setColour(PanelPalette::panelHeader);
    g.fillRect(0.0f, 0.0f, designWidth, headerHeight);
    if (impl->closeHover)
    {
        g.setColour(PanelPalette::panelHeaderHover);
        g.fillRect(closeArea);
    }
    if (impl->wordmark != nullptr)
        impl->wordmark->draw(g, 1.0f);

    for (const auto& element : elementsOf(impl->layout))
    {
        const auto id = element["id"].toString();
        // The dedication depends on `secretVisible` alone; the other elements follow
        // isAboutElementShown.
        if (id == "aboutSecret" ? !impl->secretVisible : !isAboutElementShown(element))
            continue;

        const auto kind = element["kind"].toString();
        const auto box = aboutElementBounds(element);
        if (kind == "logo")
        {
            // Any other asset name draws the company logo.
            drawLogo(g, element["asset"] == "TorvaleLabsLogo.zepui" ? impl->studioLogo : impl->companyLogo, box);
        }
        else if (kind == "divider")
        {
            // Reaches just below the lowest paragraph's text rather than to its own height.
            auto bottom = box.getY();
            // With the divider at y 100 and a paragraph at y 120 whose text is 300 high, bottom is
            // 422 and the height 322. Without paragraphs the height is 0.
            for (const auto& paragraph : impl->paragraphs)
                bottom = std::max(bottom, paragraph.bounds.getY() + paragraph.layout.getHeight() + dividerOverhang);
            g.setColour(aboutElementColour(element));
            g.fillRect(box.withHeight(std::max(0.0f, bottom - box.getY())));
        }
        else
        {
            // Restores the clip after each element; otherwise the clips would intersect and cut
            // off later elements.
            const juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(box.getSmallestIntegerContainer());
            g.setColour(aboutElementColour(element));
            if (kind == "paragraph")
            {
                // The layout element supplies box and colour, while the text comes from the cached
                // paragraph with the same id.
                for (const auto& paragraph : impl->paragraphs)
                    if (paragraph.id == id)
                        drawParagraph(g, paragraph, impl->hoverLink);
            }
            else
            {
                g.setFont(makeUiFont(impl->style, UiFontRole::Latin, static_cast<float>(element["fontSize"])));
                // A single line without an ellipsis: text too long for its box is cut by the clip.
                g.drawText(impl->shownText(element), box, juce::Justification::centredLeft, false);
            }
        }
    }
}
} // namespace tg::ui
