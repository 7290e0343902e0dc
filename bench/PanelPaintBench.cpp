#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

// The refresh timer repaints the whole panel every 33 ms. Each case paints the whole editor
// with one page showing into an opaque image at the window size given by the scale argument
// (1: 1000 x 660, 2: 2000 x 1320); the quiet tick is a timer callback with nothing changed.
namespace
{
struct OpenEditor
{
    std::unique_ptr<TavoProcessor> processor { dynamic_cast<TavoProcessor*>(createPluginFilter()) };
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditor() };
    TavoPanel& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
};

void BM_PaintPanelPage(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    OpenEditor open;
    open.editor->setSize(1000 * scale, 660 * scale);
    open.panel.showPage(static_cast<PanelPage>(state.range(1)));
    open.panel.timerCallback();
    juce::Image image(juce::Image::RGB, 1000 * scale, 660 * scale, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        open.editor->paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PaintPanelPage)
    ->ArgsProduct({ { 1, 2 }, { 0, 1, 2, 3 } })
    ->ArgNames({ "scale", "page" })
    ->Unit(benchmark::kMicrosecond);

void BM_QuietPanelTick(benchmark::State& state)
{
    OpenEditor open;
    open.panel.timerCallback();
    for (auto _ : state)
        open.panel.timerCallback();
}
BENCHMARK(BM_QuietPanelTick)->Unit(benchmark::kMicrosecond);
} // namespace
