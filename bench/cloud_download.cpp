// A large file (1 GiB unless BRIMLET_BENCH_DOWNLOAD_MB says otherwise)
// downloaded from the cloud emulator into the cache through BLCloudDownload,
// partial file, flush and rename included, and the same address fetched by
// `curl -o` into the same folder in the same run. Reported: throughput of
// each, our share of curl's (goal: at least 0.95), the same share when
// curl's file is also flushed to the disk as ours is before it gets its name,
// and the peak resident memory of this process during the download (goal:
// under 64 MiB whatever the size).
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cloud/cloud_download.h"
#include "cloudemu/emulator.h"
#include "foundation/device.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "platform.h"
#include "support/served_tree.h"

namespace {

using bl::BLCloudDownload;

constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kCacheFolder = "/var/mobile/Library/Caches/com.quorvane.brimlet/0_bench/%";

struct Setup {
    std::unique_ptr<testsupport::ServedTree> served;
    std::string dir;
    std::uint64_t size = 0;
    std::string url;
    std::string token;
};

Setup& setup() {
    static Setup s = [] {
        Setup s;
        s.served = std::make_unique<testsupport::ServedTree>("brimlet-bench-cloud-download");
        s.dir = s.served->dir();
        const char* mb = std::getenv("BRIMLET_BENCH_DOWNLOAD_MB");
        s.size = static_cast<std::uint64_t>(mb ? std::atoll(mb) : 1024) << 20;
        std::filesystem::create_directories(s.dir + "/device");
        foundation::Device::setRoot(s.dir + "/device");
        // A sparse file: the server side reads nothing from the disk, so both
        // clients are measured on the network and writing paths alone.
        int fd = ::open((s.served->tree() + "/large.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (fd >= 0) {
            if (::ftruncate(fd, static_cast<off_t>(s.size)) != 0) s.size = 0;
            ::close(fd);
        }
        if (s.served->start()) {
            s.url = s.served->emulator()->baseURL() + "/1/files/dropbox/large.bin";
            s.token = s.served->emulator()->issueTokens(cloudemu::Dropbox).access;
        }
        return s;
    }();
    return s;
}

long peakRSSKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void resetPeakRSS() { std::ofstream("/proc/self/clear_refs") << "5"; }

using Clock = std::chrono::steady_clock;

// One download through BLCloudDownload into the cache; seconds, or a
// negative value when it did not complete. `closing` gets the seconds from
// the last block to the end: flushing the file to the disk and renaming it.
double ourDownload(const Setup& s, const std::string& path, double& closing) {
    auto& loop = foundation::RunLoop::main();
    bool done = false, succeeded = false;
    Clock::time_point lastBlock;
    auto center = foundation::NSNotificationCenter::defaultCenter();
    auto changes = center->addObserverForName(bl::BLCloudDownloadDidChangeNotification, nullptr,
                                              [&](foundation::NSNotification*) { lastBlock = Clock::now(); });
    auto observer = center->addObserverForName(
        bl::BLCloudDownloadDidFinishNotification, nullptr, [&](foundation::NSNotification* n) {
            done = true;
            succeeded = static_cast<BLCloudDownload*>(n->object())->didSucceed();
            closing = std::chrono::duration<double>(Clock::now() - lastBlock).count();
        });
    auto request = foundation::NSMutableURLRequest::requestWithURL(objc::Value(s.url));
    request->addValueForHTTPHeaderField("Bearer " + s.token, "Authorization");
    auto start = Clock::now();
    objc::Ref<objc::Object> error;
    if (BLCloudDownload::create(request, path, &error)) loop.runUntil([&] { return done; }, 600);
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    center->removeObserver(observer.get());
    center->removeObserver(changes.get());
    return succeeded ? secs : -1;
}

// The same address fetched by curl into `out`; seconds, or a negative value.
// `flushing` gets the seconds that flushing curl's file to the disk takes
// after it (curl does not), for a comparison at equal durability.
double curlDownload(const Setup& s, const std::string& out, double& flushing) {
    const std::string header = "Authorization: Bearer " + s.token;
    auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(kCurl, "curl", "-s", "-o", out.c_str(), "-H", header.c_str(), s.url.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    auto flushStart = Clock::now();
    int fd = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    flushing = std::chrono::duration<double>(Clock::now() - flushStart).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secs : -1;
}

// Each iteration downloads the file both ways, one after the other, so that
// both see the same load on a shared machine; the iteration's time is ours.
void BM_CloudDownloadAgainstCurl(benchmark::State& state) {
    const Setup& s = setup();
    if (s.url.empty() || s.size == 0) return state.SkipWithError("no emulator or no test file");
    const bool withCurl = ::access(kCurl, X_OK) == 0;
    if (!withCurl) std::fprintf(stderr, "no curl at %s: throughput of the download alone\n", kCurl);
    auto& loop = foundation::RunLoop::main();
    loop.setClock(foundation::RunLoop::ClockKind::Real);
    loop.adoptCurrentThread();
    const std::string path = std::string(kCacheFolder) + "/large.bin";
    const std::string real = foundation::Device::root() + path;
    const std::string curlOut = foundation::Device::root() + kCacheFolder + "/curl.bin";
    long peakKiB = 0;
    double ours = 0, curl = 0, curlFlush = 0, closing = 0;
    for (auto _ : state) {
        std::filesystem::remove(real);
        resetPeakRSS();
        double closed = 0;
        const double secs = ourDownload(s, path, closed);
        closing += closed;
        peakKiB = std::max(peakKiB, peakRSSKiB());
        if (secs < 0 || std::filesystem::file_size(real) != s.size)
            return state.SkipWithError("the download did not complete");
        state.SetIterationTime(secs);
        ours += secs;
        if (!withCurl) continue;
        std::filesystem::remove(curlOut);
        double flushed = 0;
        const double curlSecs = curlDownload(s, curlOut, flushed);
        curlFlush += flushed;
        if (curlSecs < 0 || std::filesystem::file_size(curlOut) != s.size)
            return state.SkipWithError("curl did not complete");
        curl += curlSecs;
    }
    std::filesystem::remove(real);
    std::filesystem::remove(curlOut);
    const double bytes = static_cast<double>(s.size) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["MiB_per_s"] = bytes / ours / (1 << 20);
    state.counters["flush_and_rename_ms"] = closing * 1000 / static_cast<double>(state.iterations());
    if (curl > 0) {
        state.counters["curl_MiB_per_s"] = bytes / curl / (1 << 20);
        state.counters["ours_vs_curl"] = curl / ours;
        state.counters["ours_vs_curl_and_fsync"] = (curl + curlFlush) / ours;
    }
}

BENCHMARK(BM_CloudDownloadAgainstCurl)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv);
    Setup& s = setup();
    s.served.reset();
    return 0;
}
