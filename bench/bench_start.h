#pragma once
// The start of every benchmark program: the device stand-in first, then the
// benchmarks named on the command line.
#include <benchmark/benchmark.h>

#include "platform.h"

namespace benchstart {

// `prepare`, when given, runs once the device is up, before any benchmark.
inline void runBenchmarks(int& argc, char** argv, void (*prepare)() = nullptr) {
    platform::initialize();
    if (prepare) prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

}  // namespace benchstart
