#include "ui/files/GuardedJson.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A damaged ".tvg" of about 2 MB whose object has 200,000 members. JUCE's parser takes time in
// the square of an object's member count (17 s for this file); the guard must refuse it in
// milliseconds, before the parser sees it.
void BM_RefuseObjectOfManyMembers(benchmark::State& state)
{
    const auto file = juce::File::createTempFile(".tvg");
    std::string text = "{";
    for (int i = 0; i < 200000; ++i)
        text += (i == 0 ? "\"m" : ", \"m") + std::to_string(i) + "\": 0";
    text += "}";
    file.replaceWithData(text.data(), text.size());
    for (auto _ : state)
    {
        juce::var parsed;
        benchmark::DoNotOptimize(tg::ui::readJsonFile(file, tg::ui::LongIntegers::refuse, parsed));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    file.deleteFile();
}
BENCHMARK(BM_RefuseObjectOfManyMembers)->Unit(benchmark::kMillisecond);
} // namespace
