// Making and freeing one small value of the runtime: the objects a stored
// listing is made of (date, data, array, dictionary) and the scalars that
// values hold in place (text, number). Each iteration makes one and lets it
// go, so the time is the whole life of one.
#include <benchmark/benchmark.h>

#include "bench_start.h"

#include <string>

#include "foundation/collections.h"
#include "platform.h"

namespace {

using foundation::NSArray;
using foundation::NSData;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Value;

void BM_MakeFreeDate(benchmark::State& state) {
    double t = 4e8;
    for (auto _ : state) {
        auto d = NSDate::create(t);
        benchmark::DoNotOptimize(d.get());
        t += 1;
    }
}

void BM_MakeFreeData(benchmark::State& state) {
    for (auto _ : state) {
        auto d = NSData::create("0123456789");
        benchmark::DoNotOptimize(d.get());
    }
}

void BM_MakeFreeEmptyArray(benchmark::State& state) {
    for (auto _ : state) {
        auto a = NSArray::create();
        benchmark::DoNotOptimize(a.get());
    }
}

// A folder's record: a name, a date and a size.
void BM_MakeFreeRecord(benchmark::State& state) {
    auto date = NSDate::create(4e8);
    for (auto _ : state) {
        auto a = NSArray::create({Value("report.pdf"), Value(date), Value(std::int64_t{1024})});
        benchmark::DoNotOptimize(a.get());
    }
}

void BM_MakeFreeEmptyDictionary(benchmark::State& state) {
    for (auto _ : state) {
        auto d = NSDictionary::create();
        benchmark::DoNotOptimize(d.get());
    }
}

// One entry: the dictionary and the node that holds its key and value.
void BM_MakeFreeDictionary(benchmark::State& state) {
    for (auto _ : state) {
        auto d = NSDictionary::create();
        d->setObjectForKey(Value(std::int64_t{1}), "a");
        benchmark::DoNotOptimize(d.get());
    }
}

void BM_MakeFreeText(benchmark::State& state) {
    for (auto _ : state) {
        Value v(std::string_view("report 2013.pdf"));
        benchmark::DoNotOptimize(&v);
    }
}

void BM_MakeFreeNumber(benchmark::State& state) {
    std::int64_t n = 0;
    for (auto _ : state) {
        Value v(n++);
        benchmark::DoNotOptimize(&v);
    }
}

// Retaining and releasing a shared object, as passing a value around does.
void BM_RetainRelease(benchmark::State& state) {
    auto d = NSDate::create(4e8);
    for (auto _ : state) {
        Value v(d);
        benchmark::DoNotOptimize(&v);
    }
}

BENCHMARK(BM_MakeFreeDate);
BENCHMARK(BM_MakeFreeData);
BENCHMARK(BM_MakeFreeEmptyArray);
BENCHMARK(BM_MakeFreeRecord);
BENCHMARK(BM_MakeFreeEmptyDictionary);
BENCHMARK(BM_MakeFreeDictionary);
BENCHMARK(BM_MakeFreeText);
BENCHMARK(BM_MakeFreeNumber);
BENCHMARK(BM_RetainRelease);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv);
    return 0;
}
