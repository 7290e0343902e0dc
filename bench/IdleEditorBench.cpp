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

// The same window while a producer plays: a string plucked every 2 s and let go after 1 s, its
// audio rendered between the ticks (not counted), so that the meters, the voice count and the
// voice dots move. core_share counts only the ticks and the paints they cause.
void BM_PlayingEditorTick(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr double tickSeconds = 0.033;
    constexpr int pluckTicks = 60; // 2 s of 33 ms ticks
    IdleWindow window(static_cast<int>(state.range(0)));
    window.processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    window.processor->prepareToPlay(sampleRate, blockSize);
    const int page = static_cast<int>(state.range(1));
    window.panel.showPage(static_cast<PanelPage>(std::min(page, 3)));
    if (page == 4)
        window.panel.showFxSection(static_cast<int>(FxSection::Output));
    window.tick();

    juce::AudioBuffer<float> buffer(2, blockSize);
    double renderedSeconds = 0.0;
    int tickIndex = 0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        juce::MidiBuffer midi;
        if (tickIndex % pluckTicks == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 40 + 5 * (tickIndex / pluckTicks % 4), juce::uint8(100)), 0);
        else if (tickIndex % pluckTicks == pluckTicks / 2)
            for (int note = 40; note <= 55; note += 5)
                midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        for (renderedSeconds -= tickSeconds; renderedSeconds < 0.0; renderedSeconds += blockSize / sampleRate)
        {
            window.processor->processBlock(buffer, midi);
            midi.clear();
        }
        ++tickIndex;

        const double start = threadSeconds();
        window.tick();
        cpu += threadSeconds() - start;
    }
    state.counters["core_share"] = cpu / static_cast<double>(state.iterations()) / tickSeconds;
}
// Six plucks' worth of ticks, so every run sees notes start, ring, stop and fall silent alike.
BENCHMARK(BM_PlayingEditorTick)
    ->ArgsProduct({ { 1, 2 }, { 0, 4 } })
    ->ArgNames({ "scale", "page" })
    ->Iterations(360)
    ->Unit(benchmark::kMicrosecond);
} // namespace
