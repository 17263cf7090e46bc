#include "brimlet/download_verbs.h"

#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "brimlet/transfer_report.h"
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

// The running downloads as the loaded Brimlet reports them. The tool's own
// copy of Brimlet's code keeps a registry that no download of the host's
// ever enters, so the downloads are asked for by message.
std::vector<TransferState> runningDownloads() {
    std::vector<TransferState> out;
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

Result<void> waitDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"wait download takes no value"};
    auto& loop = foundation::RunLoop::main();
    TransferReport report(c.out, &c.out == &std::cout && ::isatty(STDOUT_FILENO));
    bool ended = loop.runUntil(
        [&report] {
            auto running = runningDownloads();
            report.update(running);
            return running.empty();
        },
        kLongestWait);
    loop.runUntilIdle();
    if (!ended) return Failure{"downloads still running after " + std::to_string(long(kLongestWait)) + " s"};
    return {};
}

Result<void> printDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"print downloads takes no value"};
    std::ostringstream out;
    for (const auto& d : runningDownloads()) out << d.name << '\t' << d.done << '\t' << d.total << '\n';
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
