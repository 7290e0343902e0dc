#include "ui/files/GuardedJson.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace
{
// A file of `text` for one benchmark, removed with it.
struct BenchFile
{
    explicit BenchFile(const std::string& text)
        : file(juce::File::createTempFile(".tvg"))
    {
        file.replaceWithData(text.data(), text.size());
    }
    ~BenchFile() { file.deleteFile(); }

    const juce::File file;
};

void readRepeatedly(benchmark::State& state, const std::string& text, tg::ui::JsonFileRead expected)
{
    const BenchFile bench(text);
    for (auto _ : state)
    {
        juce::var parsed;
        if (tg::ui::readJsonFile(bench.file, tg::ui::LongIntegers::refuse, parsed) != expected)
            state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// A damaged ".tvg" of about 2 MB whose object has 200,000 members. JUCE's parser takes time in
// the square of an object's member count (17 s for this file); the guard must refuse it in
// milliseconds, before the parser sees it.
void BM_RefuseObjectOfManyMembers(benchmark::State& state)
{
    std::string text = "{";
    for (int i = 0; i < 200000; ++i)
        text += (i == 0 ? "\"m" : ", \"m") + std::to_string(i) + "\": 0";
    text += "}";
    readRepeatedly(state, text, tg::ui::JsonFileRead::unparsable);
}
BENCHMARK(BM_RefuseObjectOfManyMembers)->Unit(benchmark::kMillisecond);

// The small values a damaged file may be made of, each at most a few bytes: JUCE's parser
// allocates for every one.
const std::array<std::pair<const char*, std::string>, 4> smallValues = { {
    { "runs of 62 nested empty arrays", std::string(62, '[') + std::string(62, ']') },
    { "zeros", "0" },
    { "empty texts", "\"\"" },
    { "empty objects", "{}" },
} };

// An array of the value of row `shape` repeated, as long as `bytes` allow.
std::string arrayOf(size_t shape, size_t bytes)
{
    const auto& item = smallValues[shape].second;
    std::string text = "[" + item;
    while (text.size() + item.size() + 2 < bytes)
        text += "," + item;
    return text + "]";
}

// A damaged ".tvg" of 16 MiB made of small values: the run of nested arrays takes JUCE's parser
// about 10 s and 1.5 GB, the others 1 to 4 s. The guard refuses each in milliseconds.
void BM_RefuseSixteenMiBOfSmallValues(benchmark::State& state)
{
    const auto shape = static_cast<size_t>(state.range(0));
    state.SetLabel(smallValues[shape].first);
    readRepeatedly(state, arrayOf(shape, static_cast<size_t>(tg::ui::maxJsonFileBytes)),
                   tg::ui::JsonFileRead::unparsable);
}
BENCHMARK(BM_RefuseSixteenMiBOfSmallValues)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The most a file may hold and still be parsed: as many small values as the guard lets through.
void BM_ParseAtTheValueLimit(benchmark::State& state)
{
    const auto shape = static_cast<size_t>(state.range(0));
    state.SetLabel(smallValues[shape].first);
    const auto& item = smallValues[shape].second;
    const auto itemValues = shape == 0 ? 62 : 1;
    std::string text = "[";
    for (int left = tg::ui::maxJsonValues - 1; left > 0;)
    {
        const bool whole = left >= itemValues;
        text += (text.size() > 1 ? "," : "") + (whole ? item : std::string("0"));
        left -= whole ? itemValues : 1;
    }
    readRepeatedly(state, text + "]", tg::ui::JsonFileRead::parsed);
}
BENCHMARK(BM_ParseAtTheValueLimit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
} // namespace
