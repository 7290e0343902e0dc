#pragma once

#include "editor/widgets/ChoiceMenu.h"

#include <cstdint>
#include <memory>
#include <vector>

// A combo box that opens the editor's own ChoiceMenu inside its parent instead of JUCE's popup
// menu. It is drawn by KragLookAndFeel. Message thread only.
class KragChoice : public juce::ComboBox
{
public:
    KragChoice() = default;
    ~KragChoice() override;

    // Called by JUCE when the box is clicked or opened from the keyboard; JUCE has marked the
    // menu active before. A second call while a menu is open closes it.
    void showPopup() override;
    void visibilityChanged() override;

    // The open or closing menu, or null.
    ChoiceMenu* getMenu() const { return menu.get(); }

private:
    void handleChoiceMenuChosen(int index);
    void handleChoiceMenuDismissed(uint64_t generation);

    std::unique_ptr<ChoiceMenu> menu;
    // Moved on at every opening and whenever the box is hidden: a dismissal posted by an older
    // menu finds a newer number and does nothing.
    uint64_t menuGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KragChoice)
};

// A choice box and its English item texts, from which a language change re-fills the box with
// translated items.
struct LocalizedChoice
{
    KragChoice* choice = nullptr;
    juce::StringArray englishItems;
};

// Adds `box` to `panel` as a hidden child (its page shows it), names it `title` (English), gives
// it the panel's text colour, adds `items` with ids 1, 2, 3 ... and records the pair in
// `localizedChoices`.
void setupChoice(juce::Component& panel, std::vector<LocalizedChoice>& localizedChoices, KragChoice& box,
                 const char* title, const juce::StringArray& items);
