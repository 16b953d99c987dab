// Costs of the hot text paths: number texts for every displayed value and the
// JSON reader and writer for property writes and stored views.
#include "quorvanem/common/json.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/common/utf8.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void numberTextOfDoubles(benchmark::State& state)
{
    double value = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::numberText(value));
        value = value * 1.0001 + 1e-9;
    }
}
BENCHMARK(numberTextOfDoubles);

void parseNumberTexts(benchmark::State& state)
{
    const std::string text = " -12345.678e-3 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(common::parseNumberText(text));
}
BENCHMARK(parseNumberTexts);

std::string sampleDocument()
{
    common::Json values = common::Json::array();
    for (int i = 0; i < 1000; ++i) {
        values.push_back({{"key", "channel" + std::to_string(i)},
                          {"value", {{"__type", "Ratio"}, {"num", i}, {"den", 1000.5 + i}}}});
    }
    return common::writeJson(common::Json{{"__type", "Dict"}, {"values", values}});
}

void parseAndWriteJson(benchmark::State& state)
{
    const std::string text = sampleDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(common::writeJson(common::parseJson(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseAndWriteJson);

void validateUtf8(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "Kanal Spannung \xC2\xB5V / Temperatur \xE2\x84\x83 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(common::isValidUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(validateUtf8);

} // namespace
