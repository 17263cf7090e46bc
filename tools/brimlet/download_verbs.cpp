#include "brimlet/download_verbs.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>

#include "brimlet/progress_line.h"
#include "cloud/cloud_download.h"
#include "foundation/run_loop.h"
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
        for (const auto& d : bl::runningDownloads()) {
            if (terminal_) {
                draw(d);
            } else {
                int quarter = static_cast<int>(d->progressFraction() * 4);
                int& shown = quarters_[d->fileName()];
                for (; shown < quarter; ++shown) out_ << d->fileName() << ": " << (shown + 1) * 25 << "%\n";
            }
        }
    }

private:
    // The rate is the transfer's, so it is timed on the wall clock whatever
    // the loop's clock, from when the report first saw the download.
    void draw(const objc::Ref<bl::BLCloudDownload>& d) {
        auto now = std::chrono::steady_clock::now();
        auto seen = starts_.try_emplace(d.get(), Start{now, d->receivedLength(), d}).first;
        TransferSample sample;
        sample.received = d->receivedLength();
        sample.expected = d->expectedLength();
        sample.receivedAtStart = seen->second.received;
        sample.elapsed = std::chrono::duration<double>(now - seen->second.at).count();
        // Clear to the end of the line: the last drawing may have been longer.
        out_ << '\r' << progressLine(d->fileName(), sample) << "\x1b[K" << std::flush;
        drawn_ = true;
    }
    struct Start {
        std::chrono::steady_clock::time_point at;
        std::uint64_t received;
        objc::Ref<bl::BLCloudDownload> held;  // so that no later download takes its address
    };
    std::ostream& out_;
    bool terminal_;
    bool drawn_ = false;
    std::map<std::string, int> quarters_;
    std::map<const bl::BLCloudDownload*, Start> starts_;
};

Result<void> waitDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"wait download takes no value"};
    auto& loop = foundation::RunLoop::main();
    ProgressReport report(c.out, &c.out == &std::cout && ::isatty(STDOUT_FILENO));
    bool ended = loop.runUntil(
        [&report] {
            report.update();
            return bl::runningDownloads().empty();
        },
        kLongestWait);
    loop.runUntilIdle();
    if (!ended) return Failure{"downloads still running after " + std::to_string(long(kLongestWait)) + " s"};
    return {};
}

Result<void> printDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"print downloads takes no value"};
    std::ostringstream out;
    for (const auto& d : bl::runningDownloads())
        out << d->fileName() << '\t' << d->receivedLength() << '\t' << d->expectedLength() << '\n';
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
