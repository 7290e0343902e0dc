#include "editor/widgets/KragChoice.h"

#include "editor/look/PanelPalette.h"

#include <algorithm>

KragChoice::~KragChoice() { menu.reset(); }

void KragChoice::showPopup()
{
    // JUCE marked the menu active before calling this; every way out that opens no menu clears
    // the mark again, or the box would never open another one.
    // getNumItems() counts only items with a non-zero id; isEnabled() answers for the parents too.
    if (!isEnabled() || getNumItems() == 0)
    {
        hidePopup();
        return;
    }

    if (menu != nullptr)
    {
        // A click on the box while its menu is open closes the menu; its dismissal clears the mark.
        menu->requestClose();
        return;
    }

    auto* style = dynamic_cast<const tg::ui::Style*>(&getLookAndFeel());
    auto* host = getParentComponent();
    if (style == nullptr || host == nullptr)
    {
        hidePopup();
        return;
    }

    juce::StringArray texts;
    for (int i = 0; i < getNumItems(); ++i)
        texts.add(getItemText(i));

    const uint64_t generation = ++menuGeneration;
    const int selected = getSelectedItemIndex();
    const juce::Component::SafePointer<KragChoice> box(this);
    menu = std::make_unique<ChoiceMenu>(
        *style, texts,
        [box](int index) {
            if (auto* b = box.getComponent())
                b->handleChoiceMenuChosen(index);
        },
        [box, generation] {
            if (auto* b = box.getComponent())
                b->handleChoiceMenuDismissed(generation);
        },
        selected);
    menu->show(*host, host->getLocalArea(this, getLocalBounds()));
}

void KragChoice::handleChoiceMenuChosen(int index)
{
    // Item indices count only items with a non-zero id; an index past them clears the selection.
    setSelectedId(juce::isPositiveAndBelow(index, getNumItems()) ? getItemId(index) : 0, juce::sendNotificationSync);
}

void KragChoice::handleChoiceMenuDismissed(uint64_t generation)
{
    if (generation != menuGeneration)
        return;
    menu.reset();
    juce::ComboBox::hidePopup();
}

void KragChoice::visibilityChanged()
{
    juce::ComboBox::visibilityChanged();
    if (isVisible())
        return;
    ++menuGeneration;
    menu.reset();
    juce::ComboBox::hidePopup();
}

void setupChoice(juce::Component& panel, std::vector<LocalizedChoice>& localizedChoices, KragChoice& box,
                 const char* title, const juce::StringArray& items)
{
    panel.addChildComponent(box);
    box.setName(title);
    box.setColour(juce::ComboBox::textColourId, PanelPalette::panelText);
    for (int i = 0; i < items.size(); ++i)
        box.addItem(items[i], i + 1);
    localizedChoices.push_back({ &box, items });
}
