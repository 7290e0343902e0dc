#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

// The editor open and idle, as a host's window runs it: every 33 ms the panel's refresh tick,
// then the paint of whatever the tick asked to redraw, clipped to that region as a window peer
// paints it, into the window's image. The figure is the message thread's CPU time per tick as a
// share of one core (core_share); the scale argument sizes the window (1: 1000 x 660, 2: 2000 x
// 1320), the page argument picks the page (4: the effects page's output section, with the meters).
namespace
{
// Stands in for the window's peer: every repaint request of the editor's tree arrives here in
// window coordinates, and the window paints their union as the platform's paint message would.
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add(everything);
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> dirty;
    juce::Rectangle<int> everything;
};

struct IdleWindow
{
    explicit IdleWindow(int scale)
    {
        editor->setSize(TavoPanel::designWidth * scale, TavoPanel::designHeight * scale);
        host.setBounds(editor->getBounds());
        host.addAndMakeVisible(*editor);
        host.setVisible(true);
        recorder->everything = host.getLocalBounds();
        host.setCachedComponentImage(recorder);
        screen = juce::Image(juce::Image::RGB, host.getWidth(), host.getHeight(), true);
        paintDirty();
    }

    ~IdleWindow()
    {
        host.setCachedComponentImage(nullptr);
        host.removeChildComponent(editor.get());
    }

    void paintDirty()
    {
        if (recorder->dirty.isEmpty())
            return;
        juce::Graphics g(screen);
        g.reduceClipRegion(recorder->dirty);
        recorder->dirty.clear();
        host.paintEntireComponent(g, true);
    }

    void tick()
    {
        panel.timerCallback();
        paintDirty();
    }

    std::unique_ptr<TavoProcessor> processor { dynamic_cast<TavoProcessor*>(createPluginFilter()) };
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditor() };
    TavoPanel& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    juce::Component host;
    RepaintRecorder* recorder = new RepaintRecorder; // owned by the host
    juce::Image screen;
};

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

void BM_IdleEditorTick(benchmark::State& state)
{
    IdleWindow window(static_cast<int>(state.range(0)));
    const int page = static_cast<int>(state.range(1));
    window.panel.showPage(static_cast<PanelPage>(std::min(page, 3)));
    if (page == 4)
        window.panel.showFxSection(static_cast<int>(FxSection::Output));
    for (int i = 0; i < 3; ++i)
        window.tick();
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        window.tick();
        cpu += threadSeconds() - start;
    }
    constexpr double tickSeconds = 0.033;
    state.counters["core_share"] = cpu / static_cast<double>(state.iterations()) / tickSeconds;
}
BENCHMARK(BM_IdleEditorTick)
    ->ArgsProduct({ { 1, 2 }, { 0, 1, 2, 3, 4 } })
    ->ArgNames({ "scale", "page" })
    ->Unit(benchmark::kMicrosecond);
} // namespace
