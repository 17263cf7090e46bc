// Writing a binary property list grows linearly with the number of objects
// (the listing cache of a large cloud folder holds about 100,000).
#include <benchmark/benchmark.h>

#include "foundation/collections.h"
#include "foundation/plist.h"
#include "platform.h"

namespace {

using foundation::NSArray;
using foundation::NSDictionary;

// About `objects` objects: each entry is an array of a name, a date value, a
// size and a revision, as a folder listing stores them.
objc::Value listing(long objects) {
    auto items = NSArray::create();
    for (long i = 0; i < objects / 5; ++i) {
        items->addObject(NSArray::create(
            {"file " + std::to_string(i) + ".jpg", 1.6e9 + double(i), i * 1024, "rev" + std::to_string(i)}));
    }
    return NSDictionary::create({{"items", items}});
}

void BM_WriteBinaryPlist(benchmark::State& state) {
    platform::initialize();
    objc::Value v = listing(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = foundation::writeBinaryPropertyList(v).value();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteBinaryPlist)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ReadBinaryPlist(benchmark::State& state) {
    platform::initialize();
    std::string bytes = foundation::writeBinaryPropertyList(listing(state.range(0))).value();
    for (auto _ : state) benchmark::DoNotOptimize(foundation::readPropertyList(bytes));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadBinaryPlist)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
