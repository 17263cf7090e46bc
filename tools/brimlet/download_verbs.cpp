#include "brimlet/download_verbs.h"

#include <sstream>

#include "cloud/cloud_download.h"
#include "foundation/run_loop.h"
#include "uikit/automation/script.h"

namespace brimlet {

namespace {

using uikit::automation::Script;
using Args = std::vector<uikit::automation::Token>;
using Ctx = Script::Context;

// Loop time a download may take in a script before the wait gives up.
constexpr double kLongestWait = 3600;

std::string waitDownloads(const Args& a, Ctx&) {
    if (!a.empty()) return "wait download takes no value";
    auto& loop = foundation::RunLoop::main();
    bool ended = loop.runUntil([] { return bl::runningDownloads().empty(); }, kLongestWait);
    loop.runUntilIdle();
    if (!ended) return "downloads still running after " + std::to_string(long(kLongestWait)) + " s";
    return {};
}

std::string printDownloads(const Args& a, Ctx& c) {
    if (!a.empty()) return "print downloads takes no value";
    std::ostringstream out;
    for (const auto& d : bl::runningDownloads())
        out << d->fileName() << '\t' << d->receivedLength() << '\t' << d->expectedLength() << '\n';
    c.lastPrint = out.str();
    c.out << c.lastPrint;
    return {};
}

}  // namespace

void registerDownloadVerbs() {
    Script::registerVerb("wait download", waitDownloads);
    Script::registerVerb("print downloads", printDownloads, "");
}

}  // namespace brimlet
