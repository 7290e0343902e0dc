/*
 * Draws the editor's widgets in fixed states on one sheet per language and compares each sheet
 * with a stored picture. Gallery builds the widgets around a processor harness, places them on a
 * GalleryHost and opens a window, so that a real pointer can rest on one About button. The test
 * then opens the choice's menu, waits until it has unfolded, renders the host at twice its size
 * and passes the image to the reference check. Bounds, captions and button states set here are
 * part of the picture, so changing one calls for new references.
 */
#include "editor/widgets/AboutButton.h"
#include "editor/widgets/KragChoice.h"
#include "editor/widgets/KragKnob.h"
#include "editor/widgets/KragReadout.h"
#include "editor/widgets/ModelArrow.h"
#include "editor/widgets/NavigationButton.h"
#include "editor/look/PanelPalette.h"
#include "editor/widgets/SectionTab.h"
#include "editor/text/UiFonts.h"
#include "harness/ProcessorHarness.h"
#include "ui/language/Translations.h"
#include "EditorDriver.h"
#include "ReferenceImage.h"
#include "RenderProbe.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace PanelPalette;
using tg::ui::UiLanguage;

namespace
{
// Host size before scaling; at reviewScale the sheet is 1520 by 860 pixels.
constexpr int galleryWidth = 760;
constexpr int galleryHeight = 430;
constexpr float reviewScale = 2.0f;

// Stands in for the panel: its background, and the About buttons' captions and hover highlight,
// which the panel paints under those transparent buttons.
class GalleryHost : public juce::Component
{
public:
    // Keeps only a reference, so the style must outlive the host. Gallery ensures this by
    // declaring lookAndFeel before host.
    explicit GalleryHost(const tg::ui::Style& styleToUse)
        : style(styleToUse)
    {
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(panelBackground);
        g.setColour(panelHeader);
        g.fillRect(0, 0, galleryWidth, 58);
        // A parent paints before its children, so this lies beneath the transparent buttons. The
        // highlight is filled first, or it would cover the caption.
        for (auto* button : aboutButtons)
        {
            if (button->isHovered())
            {
                g.setColour(juce::Colour(0xff27272b));
                g.fillRect(button->getBounds());
            }
            tg::ui::drawCaptionText(g, style, button->getName(), panelText, juce::Justification::centred,
                                    button->getBounds().toFloat(), 15.0f);
        }
    }

    // Not owned. They point at Gallery's own members, and Gallery closes its window before those
    // members are destroyed.
    std::vector<AboutButton*> aboutButtons;

private:
    const tg::ui::Style& style;
};

// Member order matters: the harness and the look come first because the widgets take references to
// them while being constructed, and destruction runs in the reverse order.
struct Gallery
{
    ProcessorHarness harness { 48000.0, 128, false };
    KragLookAndFeel lookAndFeel;
    GalleryHost host { lookAndFeel };
    AboutButton about, aboutHovered;
    KragKnob compactKnob { harness.processor(), lookAndFeel, "decay", "Decay", "s", panelAccent, "" };
    KragKnob cardKnob { harness.processor(), lookAndFeel, "cabHighCut", "High cut", "Hz", panelAccent, "" };
    KragKnob outputKnob { harness.processor(), lookAndFeel, "outputDb", "Output", "dB", panelAccentYellow, "" };
    KragReadout offReadout { harness.processor(), lookAndFeel, "slapVelocity", "Slap velocity", true, {}, {} };
    KragReadout timeReadout { harness.processor(), lookAndFeel, "strumTime", "Strum time", false, "ms", {} };
    KragChoice choice;
    std::vector<LocalizedChoice> choices;
    std::unique_ptr<SectionTab> tabOn, tabOff, tabHighlighted;
    NavigationButton pageOn { "BASIC", lookAndFeel }, pageOff { "FX & CAB", lookAndFeel },
        pageHighlighted { "PERFORMANCE", lookAndFeel };
    ModelArrow back { false }, forward { true }, backHighlighted { false }, forwardHighlighted { true };
    std::unique_ptr<editor_driver::Window> window; // last, so it closes before the widgets go

    explicit Gallery(UiLanguage language)
    {
        lookAndFeel.language = language;
        host.setLookAndFeel(&lookAndFeel);
        host.setBounds(0, 0, galleryWidth, galleryHeight);

        makeAboutButton(about, "About");
        makeAboutButton(aboutHovered, "Factory preset");
        host.aboutButtons = { &about, &aboutHovered };
        add(about, { 0, 0, 259, 58 });
        add(aboutHovered, { 382, 0, 236, 58 });

        add(compactKnob, { 20, 70, 86, 129 });
        add(cardKnob, { 120, 70, 162, 129 });
        // The knob paints its caption itself here, so the separate caption component is hidden to
        // keep both from appearing.
        cardKnob.paintsCaption = true;
        widget_driver::findById(cardKnob, "tg-cabHighCut-caption")->setVisible(false);
        add(outputKnob, { 290, 70, 86, 129 });

        // One step above the highest MIDI velocity, 127. The test expects this readout to show the
        // translated word for Off.
        harness.set("slapVelocity", 128.0f);
        add(offReadout, { 400, 80, 150, 48 });
        add(timeReadout, { 400, 140, 150, 48 });

        juce::StringArray items;
        for (const char* english : { "Standard", "Baritone", "Bass" })
            items.add(tg::ui::translateUi(english, language));
        setupChoice(host, choices, choice, "Guitar type", items);
        choice.setBounds(580, 90, 170, 31);
        choice.setVisible(true);
        // Selected without notification, so building the sheet sets off no change callbacks.
        choice.setSelectedId(2, juce::dontSendNotification);

        makeSectionTab(tabOn, "Performance", &lookAndFeel);
        makeSectionTab(tabOff, "Keys / Techniques", &lookAndFeel);
        tabOn->setToggleState(true, juce::dontSendNotification);
        add(*tabOn, { 20, 230, 200, 37 });
        add(*tabOff, { 230, 230, 200, 37 });
        makeSectionTab(tabHighlighted, "Drive", &lookAndFeel);
        add(*tabHighlighted, { 440, 230, 157, 37 });
        // There is only one pointer, and it is needed for the About button, so the other
        // highlighted widgets have their hover state forced.
        tabHighlighted->setState(juce::Button::buttonOver);

        pageOn.setToggleState(true, juce::dontSendNotification);
        add(pageOn, { 20, 290, 200, 36 });
        add(pageOff, { 230, 290, 200, 36 });
        add(pageHighlighted, { 440, 290, 200, 36 });
        pageHighlighted.setState(juce::Button::buttonOver);

        add(back, { 20, 350, 40, 45 });
        add(forward, { 70, 350, 40, 45 });
        add(backHighlighted, { 130, 350, 40, 45 });
        add(forwardHighlighted, { 180, 350, 40, 45 });
        backHighlighted.setState(juce::Button::buttonOver);
        forwardHighlighted.setState(juce::Button::buttonOver);

        // These widgets were constructed before the body above set the language and the slap
        // velocity, so their value texts are brought up to date before drawing.
        for (auto* knob : { &compactKnob, &cardKnob, &outputKnob })
            knob->updateValueText();
        offReadout.updateValueText();

        // The pointer rests on the second About button, so the sheet shows its hover highlight.
        window = std::make_unique<editor_driver::Window>(host);
        window->move(window->centreOf(aboutHovered));
    }
    // A destructor's body runs before the members are destroyed, so the host has let go of the
    // look by the time lookAndFeel goes.
    ~Gallery() { host.setLookAndFeel(nullptr); }

    // The host does not take ownership; the widget must stay alive as a member of Gallery.
    void add(juce::Component& c, juce::Rectangle<int> bounds)
    {
        host.addAndMakeVisible(c);
        c.setBounds(bounds);
    }
};

struct Language
{
    UiLanguage language;
    const char* code;
};
} // namespace

// One sheet per language with every widget, held against its reference widgets-<language>.png.
TEST(WidgetGallery, OneSheetPerLanguageMatchesItsReference)
{
    for (const auto& [language, code] :
         { Language { UiLanguage::English, "en" }, Language { UiLanguage::SimplifiedChinese, "zh-CN" },
           Language { UiLanguage::Japanese, "ja" } })
    {
        SCOPED_TRACE(code);
        Gallery gallery(language);
        // Confirms that the pointer move at the end of Gallery's constructor took effect, and on
        // one button only. Otherwise a missing highlight would show up merely as a picture
        // mismatch.
        EXPECT_TRUE(gallery.aboutHovered.isHovered());
        EXPECT_FALSE(gallery.about.isHovered());
        gallery.choice.showPopup();
        ASSERT_NE(gallery.choice.getMenu(), nullptr);
        // The menu unfolds over time; rendering before its progress reaches 1 would catch it half
        // open and make the picture depend on timing.
        EXPECT_TRUE(editor_driver::Window::waitUntil([&] { return gallery.choice.getMenu()->getProgress() >= 1.0f; }));
        auto* offText =
            dynamic_cast<juce::Label*>(widget_driver::findById(gallery.offReadout, "tg-slapVelocity-value"));
        EXPECT_EQ(offText->getText(), tg::ui::translateUi("Off", language));

        const auto sheet = render_probe::render(int(galleryWidth * reviewScale), int(galleryHeight * reviewScale),
                                                [&](juce::Graphics& g) {
                                                    // Scaling the drawing context, not a finished image,
                                                    // keeps text and edges sharp at the larger size.
                                                    g.addTransform(juce::AffineTransform::scale(reviewScale));
                                                    gallery.host.paintEntireComponent(g, false);
                                                });
        // The menu's bounds are in unscaled units, so they are scaled to match the sheet's pixels.
        const auto menuArea = (gallery.choice.getMenu()->getBounds().toFloat() * reviewScale).toNearestInt();
        // Guards against a menu that reports itself open but paints next to nothing. The bar grows
        // with the width: a menu 170 wide covers 340 sheet pixels and needs a count above 6800.
        EXPECT_GT(render_probe::countInk(sheet, PanelPalette::panelBackground, menuArea), menuArea.getWidth() * 20);

        EXPECT_TRUE(reference_image::matchesReference(sheet, juce::String("widgets-") + code + ".png"));
    }
}
