// A folder of N entries (10,000 and 100,000) opened through the browser: a
// folder list (BLCloudListController) under a stand-in cloud controller, a
// tap on the folder's row in the root's list, until its rows are on screen,
// against the embedded cloud emulator. SkyDrive answers in one reply, Box
// and Google Drive in pages. Reported per open: the browser thread's CPU
// time (the iteration's time), the whole process's CPU time (the emulator's
// threads included) and wall time, the requests sent, and the process's
// peak resident memory, emulator included. Opening ten times the entries should cost about ten
// times as much: compare the two sizes' browser_cpu_ms. A folder read in one
// reply is also listed by `brimlet listing` from that reply: its CPU time,
// the browser's over it, the reply's size and the peak over the reply. A
// folder read in pages is listed both ways: each page's reply on its own
// (the sum) and the pages' entries joined into one reply.
//
// Memory: peak_rss_MiB is the whole process's peak during an open (its
// peak is reset before each), earlier opens' leftovers and the emulator's
// tree included. open_growth_MiB is that peak over what the process held
// just before the open; emulator_growth_MiB the same for the emulator alone
// serving the same requests to a client that keeps no byte; their
// difference, browser_growth_MiB, is the browser's part (an estimate: the
// emulator lets its reply go once sent, so the two peaks need not add).
// The summary's ratios are of each size's median over the repetitions.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_start.h"
#include "cloud/contents_runs.h"
#include "cloud/list_controller.h"
#include "cloud/service.h"
#include "cloudemu/emulator.h"
#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "support/served_tree.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/views/ui_window.h"

namespace {

using bl::BLCloudListController;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

constexpr const char* kCacheRoot = "/var/mobile/Library/Caches/com.quorvane.brimlet/1_bench";

// What a folder list asks of the cloud controller above it, and nothing more.
class BenchCloudController : public uikit::UINavigationController {
public:
    Value cacheRoot() const { return Value(std::string(kCacheRoot)); }
    Value dismissItem() const { return Value(); }
    Value infoItem() const { return Value(); }
    Value historyItem() const { return Value(); }
    Value actionDelegate() { return Value(static_cast<objc::Object*>(this)); }
    void serviceSaveTokens(long, const Value&) {}
    void saveConfig() {}
    bool shouldAutorotateToInterfaceOrientation(long o) override { return o == 1; }
    void signInAgainToService(long) {}

    static void registerOnce() {
        static const bool done = [] {
            using S = BenchCloudController;
            objc::ClassBuilder<S>("BenchCloudController", "UINavigationController")
                .method<&S::cacheRoot>("cacheRoot")
                .method<&S::dismissItem>("dismissItem")
                .method<&S::infoItem>("infoItem")
                .method<&S::historyItem>("historyItem")
                .method<&S::actionDelegate>("actionDelegate")
                .method<&S::serviceSaveTokens>("service:saveTokens:")
                .method<&S::saveConfig>("saveConfig")
                .method<&S::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
                .method<&S::signInAgainToService>("signInAgainToService:");
            return true;
        }();
        (void)done;
    }
};

struct Setup {
    std::unique_ptr<testsupport::ServedTree> served;
    std::string device;
    bool ready = false;
};

std::string folderName(long entries) { return "Folder of " + std::to_string(entries); }

// Empty files: the emulator reads names and sizes, never the bytes.
bool fill(const std::string& folder, long entries) {
    std::filesystem::create_directories(folder);
    for (long i = 0; i < entries; ++i) {
        int fd = ::open((folder + "/entry " + std::to_string(i * 7919 % 1000003) + ".pdf").c_str(),
                        O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

Setup& setup() {
    static Setup s = [] {
        Setup s;
        s.served = std::make_unique<testsupport::ServedTree>("brimlet-bench-browse");
        if (s.served->dir().empty()) return s;
        s.device = s.served->dir() + "/device";
        std::filesystem::create_directories(s.device);
        if (!foundation::Device::populate(s.device)) return s;
        foundation::Device::setRoot(s.device);
        for (long n : {10000L, 100000L})
            if (!fill(s.served->tree() + "/" + folderName(n), n)) return s;
        cloudemu::Options o;
        o.tokenLifetime = 36000;
        if (!s.served->start(o)) return s;
        cloudemu::Emulator* emu = s.served->emulator();
        if (!bl::setServiceHosts(emu->hostSettings())) return s;
        std::array<bl::BLCloudClient, bl::kServiceCount> clients;
        for (int i = 0; i < bl::kServiceCount; ++i) clients[i] = {emu->client(i).id, emu->client(i).secret};
        bl::setClients(clients);
        BenchCloudController::registerOnce();
        bl::registerCloudListClasses();
        s.ready = true;
        return s;
    }();
    return s;
}

double threadCPU() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double processCPU() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(r.ru_utime) + secs(r.ru_stime);
}

// A line of /proc/self/status in KiB: "VmHWM:" the peak resident memory,
// "VmRSS:" the present.
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

void resetPeakRSS() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Browser and whole-process CPU milliseconds per open, by service and
// size, one pair for each repetition, for the ratios.
struct OpenCost {
    double browser = 0, process = 0;
};
std::map<std::pair<long, long>, std::vector<OpenCost>>& openCosts() {
    static std::map<std::pair<long, long>, std::vector<OpenCost>> costs;
    return costs;
}

// The median of each figure over the repetitions, taken apart: one noisy
// repetition, the last one say, does not make the ratio.
OpenCost medianCost(std::vector<OpenCost> runs) {
    auto median = [&runs](double OpenCost::*field) {
        std::vector<double> v;
        for (const OpenCost& c : runs) v.push_back(c.*field);
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    return {median(&OpenCost::browser), median(&OpenCost::process)};
}

// Each service's cost of ten times the entries over its cost of the
// smaller size: about 10 when the open is linear in the folder's size.
void printRatios() {
    for (const auto& [key, runs] : openCosts()) {
        auto larger = openCosts().find({key.first, key.second * 10});
        if (larger == openCosts().end()) continue;
        const OpenCost ms = medianCost(runs), big = medianCost(larger->second);
        if (ms.browser <= 0 || ms.process <= 0) continue;
        std::printf(
            "%-12s %7ld -> %7ld entries: browser CPU %.1f ms -> %.1f ms, ratio %.1f; process CPU %.1f ms -> "
            "%.1f ms, ratio %.1f (medians of %zu and %zu)\n",
            std::string(bl::kServices[static_cast<std::size_t>(key.first)].displayName).c_str(), key.second,
            key.second * 10, ms.browser, big.browser, big.browser / ms.browser, ms.process, big.process,
            big.process / ms.process, runs.size(), larger->second.size());
    }
}

void settle() { foundation::RunLoop::main().runUntilIdle(); }

// CPU seconds of a child process running `argv`, its output thrown away;
// negative when it could not run or failed.
double childCPU(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Spawned, not forked: a fork copies the page tables of this process,
    // hundreds of megabytes after the larger folders.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage r{};
    pid_t waited = -1;
    if (pid > 0)
        while ((waited = ::wait4(pid, &status, 0, &r)) < 0 && errno == EINTR) {
        }
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(r.ru_utime) + secs(r.ru_stime);
}

// The brimlet command beside this program's folder in the build.
std::string brimletCommand() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path().parent_path() / "brimlet").string();
}

// The median CPU seconds of three runs of `brimlet listing` on a reply.
double listingRuns(const std::string& brimlet, const std::string& service, const std::string& reply,
                   const std::string& folder) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(childCPU({brimlet, "listing", service, reply, "--folder", folder}));
    std::sort(runs.begin(), runs.end());
    return runs.front() < 0 ? -1 : runs[1];
}

// One GET to the emulator, its reply read and thrown away as it comes:
// what serving it costs the emulator without a client that keeps it.
bool fetchAndDiscard(int port, const cloudemu::RequestRecord& r) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    const std::string ask = "GET " + r.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + r.authorization +
                            "\r\nConnection: close\r\n\r\n";
    for (std::size_t sent = 0; ok && sent < ask.size();) {
        const ssize_t n = ::send(fd, ask.data() + sent, ask.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        if (ok) sent += static_cast<std::size_t>(n);
    }
    std::array<char, 1 << 16> buffer{};
    std::size_t got = 0;
    for (ssize_t n = 1; ok && n > 0;) {
        n = ::recv(fd, buffer.data(), buffer.size(), 0);
        ok = n >= 0 || errno == EINTR;
        if (n > 0) got += static_cast<std::size_t>(n);
        if (n < 0) n = 1;
    }
    ::close(fd);
    return ok && got > 0;
}

// The emulator's own growth in KiB over the open's listing requests, sent
// again one after the other as the browser sent them; negative on failure.
long emulatorGrowthKiB(cloudemu::Emulator& emu, const std::vector<cloudemu::RequestRecord>& asked) {
    resetPeakRSS();
    const long before = statusKiB("VmRSS:");
    for (const auto& r : asked)
        if (r.method == "GET" && !fetchAndDiscard(emu.port(), r)) return -1;
    return statusKiB("VmHWM:") - before;
}

struct ListingCost {
    double cpu = 0;       // `brimlet listing` on one reply of every entry
    double pagesCpu = 0;  // the sum over the replies as they came, one run each
    double bytes = 0;     // of the one reply
    std::size_t pages = 0;
};

// `brimlet listing` on the entries the browser read: the replies fetched
// again as the browser asked for them, listed each on its own (a process
// per page, its start and its collator paid every time) and, their
// contents arrays joined, as one reply (which the command takes whole).
std::optional<ListingCost> listingCost(cloudemu::Emulator& emu, const std::vector<cloudemu::RequestRecord>& asked,
                                       long service, long entries, const std::string& work) {
    std::vector<cloudemu::RequestRecord> listings;
    for (const auto& r : asked)
        if (r.method == "GET" && r.status == 200) listings.push_back(r);
    const std::string brimlet = brimletCommand();
    if (listings.empty() || brimlet.empty() || ::access("/usr/bin/curl", X_OK) != 0) return std::nullopt;
    const std::string name(bl::kServices[static_cast<std::size_t>(service)].word);
    const std::string& key = bl::service[static_cast<std::size_t>(service)].contentsKey;
    const std::string folder = "/" + folderName(entries), page = work + "/page.json", whole = work + "/reply.json";
    ListingCost cost;
    std::string joined = "{\"" + key + "\":[";
    bool first = true;
    for (const auto& r : listings) {
        if (childCPU({"/usr/bin/curl", "-s", "-o", page, "-H", "Authorization: " + r.authorization,
                      emu.baseURL() + r.target}) < 0)
            return std::nullopt;
        std::ifstream in(page, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto runs = bl::contentsRuns(text, key, text.size() + 1);
        if (!runs) return std::nullopt;
        const std::string_view items(text.data() + runs->open + 1, runs->close - runs->open - 1);
        if (runs->elements) {
            if (!first) joined += ',';
            joined += items;
            first = false;
        }
        const double one = childCPU({brimlet, "listing", name, page, "--folder", folder});
        if (one < 0) return std::nullopt;
        cost.pagesCpu += one;
        ++cost.pages;
    }
    joined += "]}";
    std::ofstream(whole, std::ios::binary) << joined;
    cost.bytes = static_cast<double>(joined.size());
    cost.cpu = listingRuns(brimlet, name, whole, folder);
    std::error_code ec;
    std::filesystem::remove(page, ec);
    std::filesystem::remove(whole, ec);
    if (cost.cpu < 0) return std::nullopt;
    return cost;
}

// args: service, entries.
void BM_OpenFolder(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) return state.SkipWithError("no device or no emulator");
    const long service = state.range(0);
    const long entries = state.range(1);
    cloudemu::Emulator* emu = s.served->emulator();
    auto& loop = foundation::RunLoop::main();
    loop.setClock(foundation::RunLoop::ClockKind::Virtual);
    loop.adoptCurrentThread();
    uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
    auto window = uikit::UIWindow::create(uikit::Screen::bounds());
    double browser = 0, process = 0, wall = 0;
    std::size_t requests = 0;
    long peakKiB = 0, beforeKiB = 0, growthKiB = 0;
    std::vector<cloudemu::RequestRecord> lastAsked;
    for (auto _ : state) {
        // A fresh account each time: the account record keeps the listings it saw.
        auto tokens = emu->issueTokens(static_cast<int>(service));
        auto account = NSDictionary::create();
        account->setObjectForKey(Value(tokens.access), "token");
        if (!tokens.refresh.empty()) account->setObjectForKey(Value(tokens.refresh), "rtoken");
        std::filesystem::remove_all(s.device + kCacheRoot);
        auto cloud = objc::make<BenchCloudController>();
        auto root = BLCloudListController::create(service, account, "/");
        cloud->initWithRootViewController(root);
        window->setRootViewController(cloud);
        window->makeKeyAndVisible();
        root->view();
        settle();
        long row = -1;
        for (std::size_t i = 0; i < root->folderContents().size(); ++i)
            if (root->folderContents()[i]->displayName() == folderName(entries)) row = static_cast<long>(i);
        if (row < 0) return state.SkipWithError("the root's list has no row for the folder");
        emu->clearRequests();
        resetPeakRSS();
        const long rssBefore = statusKiB("VmRSS:");
        beforeKiB = std::max(beforeKiB, rssBefore);
        const double b0 = threadCPU(), p0 = processCPU();
        const auto w0 = std::chrono::steady_clock::now();
        root->tableView()->userSelectRow(uikit::NSIndexPath::create(row, 0).get());
        settle();
        const double b = threadCPU() - b0;
        process += processCPU() - p0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        browser += b;
        state.SetIterationTime(b);
        const long peak = statusKiB("VmHWM:");
        peakKiB = std::max(peakKiB, peak);
        growthKiB = std::max(growthKiB, peak - rssBefore);
        const auto asked = emu->requests();
        requests = asked.size();
        auto* list = dynamic_cast<BLCloudListController*>(cloud->topViewController());
        if (!list || list == root.get() || static_cast<long>(list->folderContents().size()) != entries)
            return state.SkipWithError("the folder's list did not show every entry");
        window->setRootViewController(nullptr);
        settle();
        lastAsked = asked;
    }
    // After the opens, the folder closed: the emulator alone, as it served them.
    const long emulatorKiB = emulatorGrowthKiB(*emu, lastAsked);
    const double n = static_cast<double>(state.iterations());
    state.counters["browser_cpu_ms"] = browser * 1000 / n;
    openCosts()[{service, entries}].push_back({browser * 1000 / n, process * 1000 / n});
    state.counters["process_cpu_ms"] = process * 1000 / n;
    state.counters["wall_ms"] = wall * 1000 / n;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    // What the process held before the open (earlier opens' leftovers too):
    // run one size of one service alone for the open's own peak.
    state.counters["rss_before_MiB"] = static_cast<double>(beforeKiB) / 1024.0;
    state.counters["open_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
    if (emulatorKiB >= 0) {
        state.counters["emulator_growth_MiB"] = static_cast<double>(emulatorKiB) / 1024.0;
        state.counters["browser_growth_MiB"] = static_cast<double>(std::max(0L, growthKiB - emulatorKiB)) / 1024.0;
    }
    state.counters["us_per_entry"] = browser * 1e6 / n / static_cast<double>(entries);
    if (auto listing = listingCost(*emu, lastAsked, service, entries, s.served->dir())) {
        state.counters["listing_cpu_ms"] = listing->cpu * 1000;
        state.counters["browser_vs_listing"] = browser / n / listing->cpu;
        state.counters["pages"] = static_cast<double>(listing->pages);
        state.counters["pages_listing_cpu_ms"] = listing->pagesCpu * 1000;
        state.counters["browser_vs_pages_listing"] = browser / n / listing->pagesCpu;
        state.counters["reply_MiB"] = listing->bytes / (1 << 20);
        state.counters["peak_vs_reply"] = static_cast<double>(peakKiB) * 1024 / listing->bytes;
        state.counters["growth_vs_reply"] = static_cast<double>(growthKiB) * 1024 / listing->bytes;
        if (emulatorKiB >= 0)
            state.counters["browser_growth_vs_reply"] = static_cast<double>(std::max(0L, growthKiB - emulatorKiB)) *
                                                        1024 / listing->bytes;
    }
}

BENCHMARK(BM_OpenFolder)
    ->ArgNames({"service", "entries"})
    ->ArgsProduct({{bl::kSkyDrive, bl::kBox, bl::kGoogleDrive}, {10000, 100000}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchstart::runBenchmarks(argc, argv);
    printRatios();
    setup().served.reset();
    return 0;
}
