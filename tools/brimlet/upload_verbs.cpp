#include "brimlet/upload_verbs.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/script.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/transfer_rate.h"
#include "brimlet/transfer_report.h"
#include "cloudemu/emulator.h"
#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "objc/runtime.h"

namespace brimlet {

namespace {

using automation::Script;
using Args = std::vector<automation::Token>;
using Ctx = Script::Context;
using foundation::Failure;
using foundation::Result;

// Loop time an upload may take in a script before the wait gives up.
constexpr double kLongestWait = 3600;

// The running uploads as the loaded Brimlet reports them: the tool's own
// copy of Brimlet's code keeps a list that no upload of the host's enters,
// so they are asked for by message.
std::vector<TransferState> runningUploads() {
    std::vector<TransferState> out;
    const objc::Value reply = objc::sendClass("BLSendAsLink", "runningUploads");
    auto* list = reply.as<foundation::NSArray>();
    if (!list) return out;
    for (std::size_t i = 0; i < list->count(); ++i) {
        auto* u = list->objectAtIndex(i).as<foundation::NSDictionary>();
        if (!u) continue;
        out.push_back({u->objectForKey("upload"), u->objectForKey("name").str(), u->objectForKey("sent").toUInt(),
                       u->objectForKey("total").toUInt()});
    }
    return out;
}

// Links on their way, from the account's button to the link in the body
// (its folder found, its upload, its link asked for).
long pendingLinks() { return objc::sendClass("BLSendAsLink", "pendingLinks").toInt(); }

Result<void> waitUploads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"wait upload takes no value"};
    auto& loop = foundation::RunLoop::main();
    TransferReport report(c.out, &c.out == &std::cout && ::isatty(STDOUT_FILENO));
    bool ended = loop.runUntil(
        [&report] {
            auto running = runningUploads();
            report.update(running);
            return running.empty() && pendingLinks() == 0;
        },
        kLongestWait);
    loop.runUntilIdle();
    if (!ended) return Failure{"uploads still running after " + std::to_string(long(kLongestWait)) + " s"};
    return {};
}

Result<void> printUploads(const Args& a, Ctx& c) {
    if (!a.empty()) return Failure{"print uploads takes no value"};
    std::ostringstream out;
    for (const auto& u : runningUploads()) out << u.name << '\t' << u.done << '\t' << u.total << '\n';
    c.lastPrint = out.str();
    c.out << c.lastPrint;
    return {};
}

// The embedded cloud takes upload bodies at RATE at most, so that an
// upload can be watched or cancelled midway.
Result<void> uploadSpeed(const Args& a, Ctx&) {
    if (a.size() != 1) return Failure{"cloud upload speed takes a rate in bytes per second (such as 2M), or off"};
    const std::uint64_t rate = FOUNDATION_TRY(parseTransferRate(a[0].text));
    cloudemu::Emulator* emu = embeddedCloud();
    if (!emu) return Failure{"cloud upload speed needs the embedded cloud"};
    emu->setUploadThrottle(rate);
    return {};
}

}  // namespace

void registerUploadVerbs() {
    Script::registerVerb("wait upload", waitUploads,
                         {{}, "runs the main loop until every upload has ended and its link is in the body", false});
    Script::registerVerb("print uploads", printUploads,
                         {{}, "the running uploads: name, bytes sent, bytes in all", false});
    Script::registerVerb("cloud upload speed", uploadSpeed,
                         {"RATE|off", "the cloud takes upload bodies at RATE bytes per second at most", false});
}

}  // namespace brimlet
