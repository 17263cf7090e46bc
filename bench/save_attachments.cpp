// Saving a received message's 1 GiB attachment into a folder: by hard link
// (no bytes written) and by copy (streamed in the kernel), with `cp` of the
// same file in the same run for comparison. BRIMLET_BENCH_BYTES changes the size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/device.h"
#include "platform.h"
#include "transfer/unique_name.h"

namespace fs = std::filesystem;

namespace {

// Keeps a small device tree under the temporary directory, with the attachment in Mail and an
// empty Saved folder. Both lie under one root because a hard link cannot cross file systems, and
// the process id in the name keeps concurrent runs apart.
struct Fixture {
    fs::path root;
    std::uint64_t bytes;
    Fixture() {
        platform::initialize();
        const char* size = std::getenv("BRIMLET_BENCH_BYTES");
        bytes = size ? std::strtoull(size, nullptr, 10) : (1ULL << 30);
        root = fs::temp_directory_path() / ("brimlet-bench-save-" + std::to_string(::getpid()));
        fs::create_directories(root / "var/mobile/Mail");
        fs::create_directories(root / "var/mobile/Saved");
        foundation::Device::setRoot(root.string());
        std::ofstream out(root / "var/mobile/Mail/big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        // Writes whole 1 MiB blocks and clips the last one: for 1572864 bytes, 1048576 and then
        // 524288.
        for (std::uint64_t written = 0; written < bytes; written += block.size())
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - written)));
    }
    ~Fixture() { fs::remove_all(root); }
    // Removing a saved link drops one name of the file, so the source in Mail keeps its data for
    // the next iteration.
    void clearSaved() const {
        for (auto& e : fs::directory_iterator(root / "var/mobile/Saved")) fs::remove(e.path());
    }
};

// Built at the first call, shared by the benchmarks and removed at normal exit. The benchmarks
// fetch it before their timed loop, so writing the source is not measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().bytes));
    struct rusage ru {};
    // ru_maxrss is in KiB on Linux, hence the division below. It is the process's highest mark so
    // far, so a later benchmark cannot show less than an earlier one, and RUSAGE_SELF leaves out
    // the cp child.
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Saving under a unique name, by a hard link or by a copy of the bytes.
template <bool copy>
void BM_Save(benchmark::State& state) {
    auto& f = fixture();
    const char* source = "/var/mobile/Mail/big.bin";
    for (auto _ : state) {
        auto r = bl::saveUnderUniqueName("/var/mobile/Saved", "big.bin", copy,
                                         copy ? bl::copyAttempt(source) : bl::linkAttempt(source));
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        f.clearSaved();
        state.ResumeTiming();
    }
    report(state);
}

void BM_SaveByLink(benchmark::State& state) { BM_Save<false>(state); }
void BM_SaveByCopy(benchmark::State& state) { BM_Save<true>(state); }

// Works on real paths, since cp knows nothing of the device root. The time includes starting a
// shell and the cp process.
void BM_CpCommand(benchmark::State& state) {
    auto& f = fixture();
    std::string command = "cp '" + (f.root / "var/mobile/Mail/big.bin").string() + "' '" +
                          (f.root / "var/mobile/Saved/big.bin").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        f.clearSaved();
        state.ResumeTiming();
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_SaveByLink)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveByCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
