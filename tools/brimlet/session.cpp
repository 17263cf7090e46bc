/*
 * Registers the script verbs that set up and launch the simulated host, and makes the tool's help
 * from the registered entries. The verbs before launch only fill in the options of one shared
 * session; launch then makes a temporary device folder, prepares it and starts the host from those
 * options. beginSession() has to come before a script runs and endSession() after it, to finish
 * queued work and remove the folder. Errors travel as Result values, with FOUNDATION_TRY leaving a
 * verb at the first failure.
 */
#include "brimlet/session.h"

#include <ostream>
#include <string_view>
#include <algorithm>

#include "brimlet/device_setup.h"
#include "brimlet/download_verbs.h"
#include "brimlet/upload_verbs.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/mail_verbs.h"
#include "foundation/run_loop.h"
#include "host/launcher.h"
#include "host/mail_application.h"
#include "automation/register.h"
#include "automation/script.h"

namespace brimlet {

namespace {

using automation::Script;
using Args = std::vector<automation::Token>;
using Ctx = Script::Context;
using foundation::Failure;
using foundation::Result;

// What the verbs of one run share. `root` stays empty until launch makes a folder, which is how
// endSession() knows whether there is one to remove.
struct Session {
    host::LaunchOptions options;
    std::string root;
};

Session& session() {
    static Session s;
    return s;
}

// Success also promises exactly one value, so callers may read a[0] without checking.
Result<void> beforeLaunch(const Args& a, const char* verb) {
    if (host::launched()) return Failure{std::string(verb) + " must come before launch"};
    if (a.size() != 1) return Failure{std::string(verb) + " takes one value"};
    return {};
}

// Lets the main run loop work off what a verb set going, so that the next verb meets a host at
// rest.
Result<void> settle() {
    if (!foundation::RunLoop::main().runUntilIdle()) return Failure{"the host is still busy"};
    return {};
}

Result<void> launchVerb(const Args& a, Ctx& ctx) {
    if (host::launched()) return Failure{"the host is already running"};
    if (!a.empty()) return Failure{"launch takes no value"};
    Session& s = session();
    // Kept in the session before the steps that can fail, so endSession() removes the folder even
    // after a launch that broke off halfway.
    s.root = makeTemporaryDeviceRoot();
    if (s.root.empty()) return Failure{"cannot make a device root"};
    const auto cloud = cloudSettingsInForce();
    // Without cloud settings the device is prepared with a null pointer.
    FOUNDATION_TRY(prepareDevice(s.root, cloud ? &*cloud : nullptr));
    s.options.deviceRoot = s.root;
    // The fixtures have to be in the folder before the host starts on it.
    FOUNDATION_TRY(writeDeviceFixtures(s.root));
    const auto extensions = FOUNDATION_TRY(host::launch(s.options));
    // One extension that failed to load fails the launch. The flag catches the other case, a list
    // in which Brimlet does not appear at all, such as an empty one.
    bool loaded = false;
    for (const auto& e : extensions) {
        if (!e.loaded) return Failure{"extension " + e.name + " not loaded: " + e.error};
        loaded = loaded || e.name == "Brimlet";
    }
    if (!loaded) return Failure{"Brimlet was not loaded"};
    // Printed before settling, so the line is there even if the host then stays busy.
    ctx.out << "launched: " << (s.options.pad ? "pad" : "phone") << ", "
            << (s.options.withActivity ? "with-activity" : "without-activity") << ", " << s.options.language
            << ", Brimlet loaded\n";
    return settle();
}

Result<void> composeVerb(const Args& a, Ctx& ctx) {
    if (!host::launched()) return Failure{"launch the host first"};
    if (!a.empty()) return Failure{"compose takes no value"};
    auto screen = host::MailApplication::shared().compose(true);
    if (!screen) return Failure{"a compose screen cannot come on screen now"};
    // Success is reported only once the run loop is idle, unlike in launch.
    FOUNDATION_TRY(settle());
    ctx.out << "compose screen on screen\n";
    return {};
}

// The views point at string literals, which lets the table be constexpr; registerVerbs() copies
// them into strings.
struct CloudVerb {
    std::string_view words, args, what;
};
// Help text only: nothing in this table runs a verb, so an entry here has to match the words under
// which its verb is registered.
constexpr CloudVerb kCloudVerbs[] = {
    {"cloud expire", "", "the cloud refuses the access tokens given so far"},
    {"cloud revoke", "", "the cloud refuses the access and refresh tokens given so far"},
    {"cloud fail", "N STATUS|drop", "the next N requests get STATUS, or no reply"},
    {"cloud speed", "RATE|off", "file content is sent at RATE bytes per second at most (2M, 500k: powers of 1024)"},
    {"cloud offline", "", "the cloud stops listening: connections are refused, as without a network"},
    {"cloud online", "", "the cloud listens again on the same address, as it was"},
    {"print cloud", "", "the cloud's address and folder"},
    {"print cloud log", "", "the requests since the last print: method, path, status"},
};

// Runs once, through ensureVerbs(). The descriptions of the cloud's verbs are added last, after
// registerCloudVerbs().
void registerVerbs() {
    // The pickers', the file browser's and the web view's, for help before launch.
    automation::registerVerbs();
    Script::registerVerb("device",
                         [](const Args& a, Ctx&) -> Result<void> {
                             FOUNDATION_TRY(beforeLaunch(a, "device"));
                             // A value that does not parse returns from the verb before the
                             // assignment, so the earlier choice stays. The next two verbs work
                             // the same way.
                             session().options.pad = FOUNDATION_TRY(host::parseDeviceKind(a[0].text));
                             return {};
                         },
                         {"phone|pad", "chooses the device, before launch", false});
    Script::registerVerb(
        "system",
        [](const Args& a, Ctx&) -> Result<void> {
            FOUNDATION_TRY(beforeLaunch(a, "system"));
            session().options.withActivity = FOUNDATION_TRY(host::parseSystem(a[0].text));
            return {};
        },
        {"with-activity|without-activity", "chooses whether the system has activity lists, before launch", false});
    Script::registerVerb("lang",
                         [](const Args& a, Ctx&) -> Result<void> {
                             FOUNDATION_TRY(beforeLaunch(a, "lang"));
                             session().options.language = FOUNDATION_TRY(host::parseLanguage(a[0].text));
                             return {};
                         },
                         {"CODE", "chooses the device language, before launch", false});
    Script::registerVerb("launch", launchVerb, {{}, "launches the host with Brimlet on a fresh device"});
    Script::registerVerb("compose", composeVerb, {{}, "opens a compose screen"});
    registerMailVerbs();
    registerCloudVerbs();
    registerDownloadVerbs();
    registerUploadVerbs();
    // The cloud's verbs, described here where the tool's help is made.
    for (const auto& [words, args, what] : kCloudVerbs)
        Script::describeVerb(std::string(words), {std::string(args), std::string(what), false});
}

// The initializer of a local static runs once, even with several callers, so both a session and a
// request for help can ask for the verbs in any order.
void ensureVerbs() {
    static bool once = [] {
        registerVerbs();
        return true;
    }();
    (void)once;
}

}  // namespace

void beginSession() {
    ensureVerbs();
    foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
    foundation::RunLoop::main().adoptCurrentThread();
}

// Queued work is finished first, while the device's folder still exists.
void endSession() {
    foundation::drainGlobalQueue();
    if (!session().root.empty()) removeDeviceRoot(session().root);
    stopEmbeddedCloud();
}

std::string verbHelp() {
    ensureVerbs();
    std::string out;
    for (const auto& e : Script::entries()) {
        std::string line = "  " + e.words + (e.info.args.empty() ? "" : " " + e.info.args);
        if (!e.info.description.empty()) {
            // Descriptions line up at column 30: "  compose" has 9 characters and is padded to 30.
            // A line of 32 grows to 34, so at least two spaces always part the verb from its text.
            line.resize(std::max<std::size_t>(line.size() + 2, 30), ' ');
            line += e.info.description;
        }
        out += line + "\n";
    }
    return out;
}

// Filters the text of the full help and matches whole words from the start of a line: "cloud"
// finds "cloud speed" and "cloud fail", "clo" finds neither.
std::string verbHelp(const std::string& verb) {
    std::string want = verb;
    // For a blank argument both searches return npos; the first erase then empties the string, and
    // npos + 1 wraps to 0 in the second, which is valid on an empty string.
    want.erase(0, want.find_first_not_of(" \t"));
    want.erase(want.find_last_not_of(" \t") + 1);
    std::string all = verbHelp(), out;
    std::size_t at = 0;
    while (at < all.size()) {
        // Each entry ends with a newline, so one is found here, and the + 1 below keeps it in the
        // line.
        std::size_t end = all.find('\n', at);
        std::string line = all.substr(at, end - at + 1);
        at = end + 1;
        // "  VERB ARGS...": the verb's words end at a space or the line's end.
        std::string rest = line.substr(2);
        if (rest.rfind(want, 0) == 0 &&
            (rest.size() == want.size() || rest[want.size()] == ' ' || rest[want.size()] == '\n'))
            out += line;
    }
    return out.empty() ? "no verb \"" + want + "\"; help lists them\n" : out;
}

}  // namespace brimlet
