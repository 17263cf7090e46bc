// Saving and loading a configuration of 4 accounts, each with 200 stored
// listings of 500 entries, against Python's plistlib (binary) on the same
// file in the same run.
#include <benchmark/benchmark.h>

#include "platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cloud/account_store.h"
#include "foundation/collections.h"
#include "foundation/device.h"

namespace {

using foundation::NSArray;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Value;

// The directory is made on the first call and its path kept for the rest of the run, so the
// configuration, the Python script and the final cleanup share one place. mkdtemp writes the
// chosen name over the X's, hence a writable array and not a string literal.
std::string& root() {
    static std::string r = [] {
        char tmpl[] = "/tmp/brimlet-bench-config-XXXXXX";
        return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
    }();
    return r;
}

// Fills a store's configuration with the accounts of the benchmark.
void fill(bl::BLAccountStore& store) {
    for (int a = 0; a < 4; ++a) {
        auto items = NSDictionary::create();
        auto fh = NSDictionary::create();
        for (int l = 0; l < 200; ++l) {
            std::string folder = "/Folder " + std::to_string(l);
            auto listing = NSArray::create();
            for (int e = 0; e < 500; ++e) {
                std::string name = "Document " + std::to_string(e) + ".pdf";
                std::vector<Value> rec = {Value(name), Value(NSDate::create(4e8 + e)), Value(e * 1000L)};
                // Every tenth record keeps three fields and the others get a fourth, so a listing
                // of 500 mixes 50 short records with 450 long ones.
                if (e % 10) rec.emplace_back("rev" + std::to_string(e * 7 + l));
                listing->addObject(Value(NSArray::create(std::move(rec))));
                // Account 0 keeps an empty "fh"; the other three get 200 * 500 = 100,000 ids each.
                // The ids don't repeat within an account: folder 0 ends at id499 and folder 1
                // starts at id500.
                if (a % 4) fh->setObjectForKey(Value("id" + std::to_string(l * 500 + e)), folder + "/" + name);
            }
            items->setObjectForKey(Value(listing), folder);
        }
        auto record = NSDictionary::create({{"token", "access-" + std::to_string(a)},
                                            {"rtoken", "refresh-" + std::to_string(a)},
                                            {"uname", "User " + std::to_string(a)},
                                            {"uid", std::to_string(1000 + a)},
                                            {"path", "/Folder 1"},
                                            {"items", Value(items)},
                                            {"fh", Value(fh)}});
        store.accounts(a % 4)->addObject(Value(record));
    }
}

// Each benchmark calls this for itself, since a filter on the command line may leave out any of
// the others; the flag makes the later calls free. The device root has to be set before the store
// loads or saves, so that the file lands under root().
void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    foundation::Device::setRoot(root());
    bl::BLAccountStore store;
    store.loadConfig();
    fill(store);
    store.saveConfig();
}

std::string configFile() { return root() + bl::BLAccountStore::kConfigPath; }

void BM_SaveConfig(benchmark::State& state) {
    prepare();
    bl::BLAccountStore store;
    // Loaded outside the timed loop: an iteration pays for saving alone, on the same unchanged
    // contents each time.
    store.loadConfig();
    for (auto _ : state) benchmark::DoNotOptimize(store.saveConfig());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(configFile()));
}

void BM_LoadConfig(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        // A new store for each iteration, so no load starts from what the previous one left;
        // building and destroying the store is part of the time.
        bl::BLAccountStore store;
        benchmark::DoNotOptimize(store.loadConfig());
    }
}

// Keeps the fastest of three rounds for each direction. The file is read before the clock starts,
// so the load figure is parsing alone, while the save figure covers both encoding and writing. The
// load time is printed first, the order pythonSeconds() scans.
const char* kPython = R"(
import plistlib, sys, time
path = sys.argv[1]
raw = open(path, 'rb').read()
best_load = best_save = None
for _ in range(3):
    t0 = time.perf_counter(); value = plistlib.loads(raw); t1 = time.perf_counter()
    out = plistlib.dumps(value, fmt=plistlib.FMT_BINARY)
    with open(path + '.py', 'wb') as f: f.write(out)
    t2 = time.perf_counter()
    best_load = t1 - t0 if best_load is None else min(best_load, t1 - t0)
    best_save = t2 - t1 if best_save is None else min(best_save, t2 - t1)
print(best_load, best_save)
)";

std::pair<double, double> pythonSeconds() {
    static std::pair<double, double> cached{-1, -1};
    // Only a successful run is kept: after a failure the first value is still -1 and the next call
    // tries again.
    if (cached.first > 0) return cached;
    prepare();
    std::string script = root() + "/run.py";
    if (std::FILE* f = std::fopen(script.c_str(), "wb")) {
        std::fputs(kPython, f);
        std::fclose(f);
    }
    std::string cmd = "python3 '" + script + "' '" + configFile() + "'";
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf %lf", &cached.first, &cached.second) != 2) cached = {-1, -1};
        pclose(p);
    }
    return cached;
}

void BM_PythonPlistlib(benchmark::State& state) {
    auto [load, save] = pythonSeconds();
    if (load <= 0) {
        state.SkipWithError("python3 did not run");
        return;
    }
    double seconds = state.range(0) == 0 ? save : load;
    // The loop does no work; it reports the seconds Python measured, which is why the registration
    // asks for manual time and one iteration.
    for (auto _ : state) state.SetIterationTime(seconds);
    state.SetLabel(state.range(0) == 0 ? "save (plistlib.dumps + write)" : "load (plistlib.loads)");
}

// Peak memory of loading alone, in a process of its own that does nothing
// else: the same program run with --load-peak DIR (or "none" for the
// process without loading). The peak resident set, so pages of a mapped
// file would count as much as bytes read into the heap.
double loadPeakMiB(const std::string& dir) {
    // The pid is spelled out because popen goes through a shell, where /proc/self/exe would be the
    // shell and not this program.
    std::string cmd = "/proc/" + std::to_string(::getpid()) + "/exe --load-peak '" + dir + "'";
    double mib = -1;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &mib) != 1) mib = -1;
        pclose(p);
    }
    return mib;
}

void BM_LoadConfigPeakMemory(benchmark::State& state) {
    prepare();
    // The bare process gives the baseline for program and libraries. With 10 MiB bare, 60 MiB
    // loaded and a 20 MiB file, the load's peak is 50 MiB and peak_over_file 2.5.
    const double bare = loadPeakMiB("none"), loaded = loadPeakMiB(root());
    if (bare <= 0 || loaded <= 0) {
        state.SkipWithError("the loading process did not run");
        return;
    }
    for (auto _ : state) state.SetIterationTime(0);
    const double file = static_cast<double>(std::filesystem::file_size(configFile())) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = file;
    state.counters["load_peak_MiB"] = loaded - bare;
    state.counters["peak_over_file"] = (loaded - bare) / file;
}

BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadConfigPeakMemory)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonPlistlib)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::initialize();
    // Handled before benchmark::Initialize so that the child runs no benchmark and prints just the
    // one number loadPeakMiB() scans. It takes the directory from its argument and never calls
    // root(), which would make another one.
    if (argc == 3 && std::string(argv[1]) == "--load-peak") {
        if (std::string(argv[2]) != "none") {
            foundation::Device::setRoot(argv[2]);
            bl::BLAccountStore store;
            store.loadConfig();
        }
        struct rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        // Linux gives ru_maxrss in KiB, so 51200 prints as 50 MiB.
        std::printf("%f\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root());
    return 0;
}
