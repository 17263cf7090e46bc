// Costs of the lookups that every file access and every inserted attachment
// pays: device path to real path, extension to type and MIME type, and a
// borrowed word from a system bundle.
#include <benchmark/benchmark.h>

#include "bench_start.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/bundle.h"
#include "foundation/device.h"
#include "foundation/type_identifiers.h"
#include "platform.h"

namespace {

// Times three small lookups, two of them against a temporary device root. The root is built on
// first use, shared by the benchmarks that ask for it, and deleted when the program exits. Those
// benchmarks ask for it ahead of their loops, so building it is not timed.
struct Root {
    Root() {
        char tmpl[] = "/tmp/brimlet-bench-XXXXXX";
        path = mkdtemp(tmpl);
        // A failure here is only printed; the benchmarks still run.
        if (auto r = foundation::Device::populate(path); !r) std::fprintf(stderr, "%s\n", r.error().message().c_str());
        foundation::Device::setRoot(path);
        // Creates the folders of the path that BM_RealPath looks up, but not file.pdf itself.
        std::filesystem::create_directories(path + "/var/mobile/Library/Caches/com.quorvane.brimlet/0_1/a/b");
    }
    ~Root() {
        // The error_code form does not throw on a failed removal, which inside a destructor would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
Root& root() {
    static Root r;
    return r;
}

void BM_RealPath(benchmark::State& state) {
    root();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            foundation::Device::realPath("/var/mobile/Library/Caches/com.quorvane.brimlet/0_1/a/b/file.pdf"));
}
BENCHMARK(BM_RealPath);

void BM_ExtensionToMime(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration makes both steps: extension to type identifier, then identifier to MIME
        // type.
        auto uti = foundation::UTTypeCreatePreferredIdentifierForTag(foundation::kUTTagClassFilenameExtension, "JPG",
                                                                     nullptr);
        benchmark::DoNotOptimize(foundation::UTTypeCopyPreferredTagWithClass(uti, foundation::kUTTagClassMIMEType));
    }
}
BENCHMARK(BM_ExtensionToMime);

void BM_LocalizedString(benchmark::State& state) {
    root();
    for (auto _ : state) {
        // The bundle is looked up anew each time, so that cost is in the figure too.
        auto b = foundation::NSBundle::bundleWithIdentifier("com.apple.UIKit");
        benchmark::DoNotOptimize(b->localizedStringForKeyValueTable("Cancel", "", ""));
    }
}
BENCHMARK(BM_LocalizedString);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv);
    return 0;
}
