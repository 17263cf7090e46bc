// Streams a large file (1 GiB unless BRIMLET_BENCH_DOWNLOAD_MB says
// otherwise) from the cloud emulator into a file through the streaming
// connection, and the same address with `curl -o` in the same run.
// Reported: throughput of each, our share of curl's, and the peak resident
// memory of this process during the transfer (goal: at least 0.9 of curl's
// throughput, memory under 64 MiB whatever the size).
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

#include "cloudemu/emulator.h"
#include "foundation/http/url_connection.h"
#include "foundation/run_loop.h"
#include "platform.h"
#include "support/served_tree.h"

namespace {

using foundation::NSURLConnection;

// Times the same download two ways against a local server and compares the rates. Both benchmarks
// share one Setup, built on first use, which holds the address, the token and the expected size.
// The streaming benchmark stores its average rate there, and the curl benchmark divides that by
// its own, so the streaming one has to run first for the comparison to appear. An empty address or
// a size of zero marks a setup that failed, and both benchmarks then skip with an error.
struct Setup {
    std::unique_ptr<testsupport::ServedTree> served;
    std::string dir;
    std::uint64_t size = 0;
    std::string url;
    std::string token;
    double ourBytesPerSecond = 0;
};

Setup& setup() {
    static Setup s = [] {
        Setup s;
        s.served = std::make_unique<testsupport::ServedTree>("brimlet-bench-download");
        s.dir = s.served->dir();
        const char* mb = std::getenv("BRIMLET_BENCH_DOWNLOAD_MB");
        // The variable counts in MiB and the shift turns it into bytes: 1024 << 20 is
        // 1,073,741,824. Text that is not a number reads as 0, which makes both benchmarks skip.
        s.size = static_cast<std::uint64_t>(mb ? std::atoll(mb) : 1024) << 20;
        // A sparse file: the disk holds nothing, reading it costs no I/O, so
        // both clients are measured on the network path alone.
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

// Reads the kernel's high-water mark of resident memory. The 6 skips "VmHWM:", and atol passes
// over the blanks and stops before the unit, so the result is in KiB. Returns -1 when the line is
// not found.
long peakRSSKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Writing 5 to clear_refs makes Linux lower the high-water mark to the present resident size. The
// temporary stream flushes and closes at the end of the statement, so the reset is done on return.
void resetPeakRSS() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_StreamingConnection(benchmark::State& state) {
    Setup& s = setup();
    if (s.url.empty() || s.size == 0) return state.SkipWithError("no emulator or no test file");
    auto& loop = foundation::RunLoop::main();
    loop.setClock(foundation::RunLoop::ClockKind::Real);
    const std::string out = s.dir + "/ours.bin";
    long peak = 0;
    double total = 0;
    for (auto _ : state) {
        int fd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        resetPeakRSS();
        std::uint64_t got = 0;
        bool done = false, failed = false;
        foundation::ConnectionHandlers h;
        h.data = [&](std::string_view block) {
            const char* p = block.data();
            std::size_t left = block.size();
            // write may take fewer bytes than it was given, so the rest of the block is offered
            // again.
            while (left > 0) {
                ssize_t n = ::write(fd, p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            got += block.size();
        };
        h.finish = [&] { done = true; };
        // A failure sets done as well, since done is what ends the run loop's wait below.
        h.failure = [&](const objc::Ref<foundation::NSError>&) { done = failed = true; };
        auto req = foundation::NSMutableURLRequest::requestWithURL(objc::Value(s.url));
        req->addValueForHTTPHeaderField("Bearer " + s.token, "Authorization");
        // The clock starts once the output file is open and the request is built, and stops before
        // the file is closed.
        auto start = std::chrono::steady_clock::now();
        NSURLConnection::stream(req, h);
        loop.runUntil([&] { return done; }, 600);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
        state.SetIterationTime(secs);
        peak = std::max(peak, peakRSSKiB());
        if (failed || got != s.size) return state.SkipWithError("the transfer did not complete");
        total += secs;
    }
    // Averages over all runs: the machine may be shared.
    s.ourBytesPerSecond = static_cast<double>(s.size) * static_cast<double>(state.iterations()) / total;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["MiB_per_s"] = s.ourBytesPerSecond / (1 << 20);
}

void BM_CurlCommand(benchmark::State& state) {
    Setup& s = setup();
    if (s.url.empty() || s.size == 0) return state.SkipWithError("no emulator or no test file");
    const std::string out = s.dir + "/curl.bin";
    const std::string header = "Authorization: Bearer " + s.token;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        // execlp returns only if curl could not be started. The child then leaves by _exit, which
        // skips the exit handlers and stdio buffers copied from the parent, and 127 reaches the
        // parent as a failed run.
        if (pid == 0) {
            ::execlp("curl", "curl", "-s", "-o", out.c_str(), "-H", header.c_str(), s.url.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(secs);
        // The exit code means something only after a normal exit, hence the order of the tests.
        // The size is compared too because curl, run without -f, exits with 0 even when the server
        // answers with an error page.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::filesystem::file_size(out) != s.size)
            return state.SkipWithError("curl did not complete");
        total += secs;
    }
    double rate = static_cast<double>(s.size) * static_cast<double>(state.iterations()) / total;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
    state.counters["MiB_per_s"] = rate / (1 << 20);
    // Left out when the streaming benchmark was filtered out or did not complete, as the stored
    // rate is then still 0.
    if (s.ourBytesPerSecond > 0 && rate > 0) state.counters["ours_vs_curl"] = s.ourBytesPerSecond / rate;
}

// Manual time makes the reported figure the seconds passed to SetIterationTime. The count is fixed
// at three, so the default size moves 3 GiB for each benchmark.
BENCHMARK(BM_StreamingConnection)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlCommand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv);
    Setup& s = setup();
    s.served.reset();
    return 0;
}
