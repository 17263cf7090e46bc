#include "brimlet/download_verbs.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "brimlet/progress_line.h"
#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "objc/runtime.h"
#include "automation/script.h"

namespace brimlet {

namespace {

using automation::Script;
using Args = std::vector<automation::Token>;
using Ctx = Script::Context;
using foundation::Failure;
using foundation::Result;

// Loop time a download may take in a script before the wait gives up.
constexpr double kLongestWait = 3600;

// A running download as the loaded Brimlet reports it. The tool's own copy
// of Brimlet's code keeps a registry that no download of the host's ever
// enters, so the downloads are asked for by message.
struct Running {
    objc::Value download;  // held, so that no later download takes its address
    std::string name;
    std::uint64_t received = 0, expected = 0;
};

std::vector<Running> runningDownloads() {
    std::vector<Running> out;
    const objc::Value reply = objc::sendClass("BLCloudDownload", "runningDownloads");
    auto* list = reply.as<foundation::NSArray>();
    if (!list) return out;
    for (std::size_t i = 0; i < list->count(); ++i) {
        objc::Value d = list->objectAtIndex(i);
        out.push_back({d, objc::send(d, "fileName").str(), objc::send(d, "receivedLength").toUInt(),
                       objc::send(d, "expectedLength").toUInt()});
    }
    return out;
}

// receivedLength / expectedLength within 0...1, 0 while the size is unknown.
double fractionOf(const Running& d) {
    if (d.expected == 0) return 0;
    return std::min(1.0, static_cast<double>(d.received) / static_cast<double>(d.expected));
}

// What `wait download` shows of the downloads while they run: a bar that
// redraws in place on a terminal, one line per quarter done otherwise.
class ProgressReport {
public:
    ProgressReport(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    ~ProgressReport() {
        if (drawn_) out_ << '\n';
        out_.flush();
    }
    void update() {
        for (const auto& d : runningDownloads()) {
            if (terminal_) {
                draw(d);
            } else {
                int quarter = static_cast<int>(fractionOf(d) * 4);
                int& shown = quarters_[d.name];
                for (; shown < quarter; ++shown) out_ << d.name << ": " << (shown + 1) * 25 << "%\n";
            }
        }
    }

private:
    // The rate is the transfer's, so it is timed on the wall clock whatever
    // the loop's clock, from when the report first saw the download.
    void draw(const Running& d) {
        auto now = std::chrono::steady_clock::now();
        auto [seen, fresh] = starts_.try_emplace(d.download.object(), Start{now, d.received, d.download});
        // The loop asks at every turn; a terminal needs a few drawings a second.
        if (!fresh && drawn_ && now - lastDrawing_ < std::chrono::milliseconds(100)) return;
        lastDrawing_ = now;
        TransferSample sample;
        sample.received = d.received;
        sample.expected = d.expected;
        sample.receivedAtStart = seen->second.received;
        sample.elapsed = std::chrono::duration<double>(now - seen->second.at).count();
        // Clear to the end of the line: the last drawing may have been longer.
        out_ << '\r' << progressLine(d.name, sample) << "\x1b[K" << std::flush;
        drawn_ = true;
    }
    struct Start {
        std::chrono::steady_clock::time_point at;
        std::uint64_t received;
        objc::Value held;  // so that no later download takes its address
    };
    std::ostream& out_;
    bool terminal_;
    bool drawn_ = false;
    std::map<std::string, int> quarters_;
    std::map<const objc::Object*, Start> starts_;
    std::chrono::steady_clock::time_point lastDrawing_;
};

Result<void> waitDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"wait download takes no value"};
    auto& loop = foundation::RunLoop::main();
    ProgressReport report(c.out, &c.out == &std::cout && ::isatty(STDOUT_FILENO));
    bool ended = loop.runUntil(
        [&report] {
            report.update();
            return runningDownloads().empty();
        },
        kLongestWait);
    loop.runUntilIdle();
    if (!ended) return Failure{"downloads still running after " + std::to_string(long(kLongestWait)) + " s"};
    return {};
}

Result<void> printDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"print downloads takes no value"};
    std::ostringstream out;
    for (const auto& d : runningDownloads()) out << d.name << '\t' << d.received << '\t' << d.expected << '\n';
    c.lastPrint = out.str();
    c.out << c.lastPrint;
    return {};
}

}  // namespace

void registerDownloadVerbs() {
    Script::registerVerb("wait download", waitDownloads,
                         {{}, "runs the main loop until every download has ended", false});
    Script::registerVerb("print downloads", printDownloads,
                         {{}, "the running downloads: name, bytes received, bytes expected", false});
}

}  // namespace brimlet
