#include "editor/widgets/KragChoice.h"
#include "editor/widgets/KragKnob.h"
#include "editor/look/KragLookAndFeel.h"
#include "editor/look/PanelPalette.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

// The panel repaints dozens of knobs and, while one is open, a choice menu every 33 ms. Each
// case paints one widget into an opaque image, as the panel's window is, at the window scale
// given as the argument (1 or 2).
namespace
{
void paintScaled(juce::Image& image, juce::Component& component, float scale)
{
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, false);
}

void BM_PaintKnob(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    std::unique_ptr<TavoProcessor> processor(dynamic_cast<TavoProcessor*>(createPluginFilter()));
    KragLookAndFeel lookAndFeel;
    KragKnob knob(*processor, lookAndFeel, "decay", "Decay", "s", PanelPalette::panelAccent, "Natural sustain.");
    knob.setLookAndFeel(&lookAndFeel);
    knob.setBounds(0, 0, 86, 129);
    juce::Image image(juce::Image::RGB, int(86 * scale), int(129 * scale), true);
    for (auto _ : state)
        paintScaled(image, knob, scale);
    knob.setLookAndFeel(nullptr);
}
BENCHMARK(BM_PaintKnob)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One frame of a fully open eight-row menu.
void BM_PaintChoiceMenu(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    KragLookAndFeel lookAndFeel;
    juce::Component host;
    host.setLookAndFeel(&lookAndFeel);
    host.setBounds(0, 0, 400, 400);
    KragChoice box;
    std::vector<LocalizedChoice> choices;
    setupChoice(host, choices, box, "String count", { "1", "2", "3", "4", "5", "6", "7", "8" });
    box.setBounds(20, 20, 170, 31);
    box.setVisible(true);
    box.setSelectedId(6, juce::dontSendNotification);
    box.showPopup();
    auto* menu = box.getMenu();
    juce::Thread::sleep(static_cast<int>(ChoiceMenu::animationMilliseconds) + 20);
    menu->timerCallback();
    juce::Image image(juce::Image::RGB, int(float(menu->getWidth()) * scale), int(float(menu->getHeight()) * scale),
                      true);
    for (auto _ : state)
        paintScaled(image, *menu, scale);
    state.counters["progress"] = menu->getProgress();
    host.setLookAndFeel(nullptr);
}
BENCHMARK(BM_PaintChoiceMenu)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace
