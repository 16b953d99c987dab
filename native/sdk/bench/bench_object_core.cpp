#include <benchmark/benchmark.h>
#include <coretypes/coretypes.h>

using namespace daq;

namespace {

void addAndReleaseReference(benchmark::State& state)
{
    auto object = Integer(1);
    IInteger* raw = object.getObject();
    for (auto _ : state) {
        raw->addRef();
        benchmark::DoNotOptimize(raw->releaseRef());
    }
}
BENCHMARK(addAndReleaseReference);

void smartPointerCopy(benchmark::State& state)
{
    auto object = String("value");
    for (auto _ : state) {
        StringPtr copy = object;
        benchmark::DoNotOptimize(copy.getObject());
    }
}
BENCHMARK(smartPointerCopy);

void dictLookupByStringKey(benchmark::State& state)
{
    auto dict = Dict<IString, IInteger>();
    std::vector<StringPtr> keys;
    for (Int i = 0; i < state.range(0); ++i) {
        keys.push_back(String("key" + std::to_string(i)));
        dict.set(keys.back(), Integer(i));
    }
    SizeT at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dict.get(keys[at]).getObject());
        at = (at + 1) % keys.size();
    }
}
BENCHMARK(dictLookupByStringKey)->Arg(16)->Arg(1024);

void dictLookupByIntegerKey(benchmark::State& state)
{
    auto dict = Dict<IInteger, IInteger>();
    std::vector<IntegerPtr> keys;
    for (Int i = 0; i < state.range(0); ++i) {
        keys.push_back(Integer(i));
        dict.set(keys.back(), Integer(i));
    }
    SizeT at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dict.get(keys[at]).getObject());
        at = (at + 1) % keys.size();
    }
}
BENCHMARK(dictLookupByIntegerKey)->Arg(16)->Arg(1024);

} // namespace
