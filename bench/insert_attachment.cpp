// Inserting a 100 MB file into the message body as the file browser's pick
// does: the bytes read through the file-access client, an attachment node
// made from them and put at the cursor. Reports the peak memory of the
// process against the file's size. BRIMLET_BENCH_BYTES changes the size.
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/device.h"
#include "host/compose_body_field.h"
#include "host/host_classes.h"
#include "objc/runtime.h"
#include "platform.h"
#include "transfer/insert_attachments.h"

namespace fs = std::filesystem;

namespace {

double peakMiB() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_InsertLargeFile(benchmark::State& state) {
    const char* size = std::getenv("BRIMLET_BENCH_BYTES");
    const std::uint64_t bytes = size ? std::strtoull(size, nullptr, 10) : 100ull * 1000 * 1000;
    const fs::path root = fs::temp_directory_path() / ("brimlet-bench-insert-" + std::to_string(::getpid()));
    fs::create_directories(root / "var/mobile/Media");
    foundation::Device::setRoot(root.string());
    {
        std::ofstream out(root / "var/mobile/Media/big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (std::uint64_t written = 0; written < bytes; written += block.size())
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - written)));
    }
    const double before = peakMiB();
    for (auto _ : state) {
        auto field = objc::make<host::MFComposeBodyField>();
        field->setFrame({{0, 0}, {320, 272}});
        objc::Ref<objc::Object> error;
        objc::Value handle = objc::sendClass(
            "LFClient", "openFileAtPath:mode:error:", std::string("/var/mobile/Media/big.bin"), "rb", &error);
        objc::Value data = objc::send(handle, "availableData");
        bl::insertAttachmentNode(field.get(), field->selectedDOMRange().object(), "big.bin", data);
        benchmark::DoNotOptimize(data.object());
    }
    const double peak = peakMiB();
    const double fileMiB = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["before_MiB"] = before;
    // The goal: what inserting adds at its peak, at most 2.2 times the file.
    state.counters["peak_over_file"] = (peak - before) / fileMiB;
    fs::remove_all(root);
}
BENCHMARK(BM_InsertLargeFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv, [] { host::registerHostClasses(); });
    return 0;
}
