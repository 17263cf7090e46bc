#include "brimlet/embedded_cloud.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "brimlet/device_setup.h"
#include "brimlet/interrupt.h"
#include "brimlet/sample_tree.h"
#include "brimlet/transfer_rate.h"
#include "cloudemu/emulator.h"
#include "automation/script.h"
#include "automation/verb_args.h"

namespace brimlet {

namespace {

namespace fs = std::filesystem;
using automation::Script;
using Args = std::vector<automation::Token>;
using Ctx = Script::Context;

// The same prefix names a new sample folder and guards its removal, so maker and remover have to
// share it.
constexpr const char* kSampleFolderPrefix = "brimlet-cloud-";

void removeSampleTree(const std::string& root) {
    if (fs::path(root).filename().string().rfind(kSampleFolderPrefix, 0) != 0) return;  // only trees we made
    std::error_code ec;
    fs::remove_all(root, ec);
    forgetOnInterrupt(root);
}

struct Cloud {
    std::unique_ptr<cloudemu::Emulator> emulator;
    std::string root;
    bool sample = false;                 // a sample tree of ours, removed at the end
    std::uint64_t logCursor = 0;         // requests already printed
    std::optional<CloudSettings> given;  // from a settings file, in place of the emulator

    // A tool that leaves without ending its session still takes the tree.
    ~Cloud() {
        // The emulator goes first so that it is not serving a folder while that is being deleted.
        emulator.reset();
        if (sample) removeSampleTree(root);
    }
};

Cloud& cloud() {
    // Built on first use and destroyed at a normal exit, which is when the destructor above runs.
    static Cloud c;
    return c;
}

// A fresh temporary folder holding the sample tree.
foundation::Result<std::string> makeSampleFolder() {
    std::string root = makeTemporaryFolder(kSampleFolderPrefix);
    if (root.empty()) return foundation::Failure{"cannot make a folder for the sample tree"};
    if (auto made = makeSampleTree(root); !made) {
        // makeSampleTree may have written part of the tree before it failed.
        removeSampleTree(root);
        return foundation::Failure{"cannot make the sample tree", made.error().message(), made.error().code};
    }
    return root;
}

// A decoded path on one line: control characters written as %XX.
std::string printablePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, bytes of UTF-8 from 0x80 up stay above the test for control characters and
    // pass through unchanged.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            out += '%';
            // The high half of the byte comes first: a line feed, 0x0A, gives digits 0 and 10 and
            // is written %0A.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The verbs need the emulator; none runs only when the tool did not start one.
foundation::Result<cloudemu::Emulator*> running() {
    if (!cloud().emulator) return foundation::Failure{"the cloud emulator is not running"};
    // The pointer is only borrowed and goes stale once stopEmbeddedCloud runs.
    return cloud().emulator.get();
}

foundation::Result<void> noValue(const Args& a, const char* verb) {
    if (!a.empty()) return foundation::Failure{std::string(verb) + " takes no value"};
    return {};
}

// "cloud expire" and "cloud revoke": one act on the tokens, no value.
foundation::Result<void> tokenVerb(const Args& a, const char* verb, void (cloudemu::Emulator::*act)()) {
    // Usage is checked before the emulator, so a stray value is reported even when none runs.
    FOUNDATION_TRY(noValue(a, verb));
    auto emu = running();
    if (!emu) return emu.error();
    ((*emu)->*act)();
    return {};
}

foundation::Result<void> expireVerb(const Args& a, Ctx&) {
    return tokenVerb(a, "cloud expire", &cloudemu::Emulator::expireTokens);
}

foundation::Result<void> revokeVerb(const Args& a, Ctx&) {
    return tokenVerb(a, "cloud revoke", &cloudemu::Emulator::revokeTokens);
}

// "cloud offline" and "cloud online": the emulator stops listening, so that
// the device's requests are refused as without a network, and listens again.
foundation::Result<void> reachVerb(const Args& a, const char* verb, bool reachable) {
    FOUNDATION_TRY(noValue(a, verb));
    auto emu = running();
    if (!emu) return emu.error();
    if (auto reached = (*emu)->setReachable(reachable); !reached)
        return reached.error().withWhat("the cloud emulator cannot listen again");
    return {};
}

foundation::Result<void> offlineVerb(const Args& a, Ctx&) { return reachVerb(a, "cloud offline", false); }

foundation::Result<void> onlineVerb(const Args& a, Ctx&) { return reachVerb(a, "cloud online", true); }

foundation::Result<void> failVerb(const Args& a, Ctx&) {
    using foundation::Failure;
    if (a.size() != 2) return Failure{"cloud fail takes a count and a status (or drop)"};
    auto count = automation::wholeNumber(a[0].text, 1, 1000000);
    if (!count) return Failure{"the count of cloud fail must be a number from 1 to 1000000"};
    bool drop = a[1].text == "drop";
    auto status = drop ? std::optional<long>(0) : automation::wholeNumber(a[1].text, 400, 599);
    if (!status) return Failure{"the status of cloud fail must be a number from 400 to 599, or drop"};
    auto emu = running();
    if (!emu) return emu.error();
    if (drop) {
        (*emu)->hangUpNext(*count);
    } else {
        (*emu)->failNext(*count, *status);
    }
    return {};
}

foundation::Result<void> speedVerb(const Args& a, Ctx&) {
    if (a.size() != 1)
        return foundation::Failure{"cloud speed takes a rate in bytes per second (such as 2M or 500k), or off"};
    auto rate = parseTransferRate(a[0].text);
    if (!rate) return rate.error();
    auto emu = running();
    if (!emu) return emu.error();
    (*emu)->setThrottle(*rate);
    return {};
}

foundation::Result<void> printCloudVerb(const Args& a, Ctx& ctx) {
    FOUNDATION_TRY(noValue(a, "print cloud"));
    auto emu = running();
    if (!emu) return emu.error();
    ctx.lastPrint = "cloud emulator on " + (*emu)->baseURL() + " serving " + cloud().root + "\n";
    ctx.out << ctx.lastPrint;
    return {};
}

// Method, path and status only: the query, the headers and the body may
// hold codes, tokens and secrets.
foundation::Result<void> printLogVerb(const Args& a, Ctx& ctx) {
    FOUNDATION_TRY(noValue(a, "print cloud log"));
    auto emu = running();
    if (!emu) return emu.error();
    std::string text;
    for (const auto& r : (*emu)->requestsSince(cloud().logCursor)) {
        text += r.method + " " + printablePath(r.path);
        // A status of 0 is left out: an answered request reads "GET /a 200", a dropped one without
        // a status "GET /a dropped".
        if (r.status != 0) text += " " + std::to_string(r.status);
        if (r.dropped) text += " dropped";
        text += "\n";
    }
    ctx.lastPrint = text;
    ctx.out << text;
    return {};
}

}  // namespace

foundation::Result<std::string> takeCloudRootOption(ArgList& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--cloud-root") continue;
        if (i + 1 >= args.size()) return foundation::Failure{"--cloud-root needs a folder"};
        std::string root = args[i + 1];
        // Both words go, so {"--cloud-root", "/srv", "x"} leaves {"x"}; the value was copied first
        // because erasing shifts the list. Only the first occurrence is taken, and a second stays
        // for the caller to deal with.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return foundation::Failure{"the cloud root " + root + " is not a folder"};
        return root;
    }
    return std::string();
}

foundation::Result<CloudOptions> takeCloudOptions(ArgList& args) {
    CloudOptions options;
    const bool hasRoot = std::find(args.begin(), args.end(), "--cloud-root") != args.end();
    auto root = takeCloudRootOption(args);
    if (!root) return root.error();
    options.root = std::move(*root);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--cloud-settings") continue;
        if (i + 1 >= args.size()) return foundation::Failure{"--cloud-settings needs a file"};
        if (hasRoot) return foundation::Failure{"--cloud-root and --cloud-settings cannot be used together"};
        auto settings = readCloudSettings(args[i + 1]);
        if (!settings) return settings.error();
        options.settings = std::move(*settings);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--cloud-speed") continue;
        if (i + 1 >= args.size()) return foundation::Failure{"--cloud-speed needs a rate, such as 2M, 500k or off"};
        auto speed = parseTransferRate(args[i + 1]);
        if (!speed) return speed.error();
        if (options.settings)
            return foundation::Failure{
                "--cloud-speed limits the embedded cloud; a cloud that --cloud-settings names is not ours to slow"};
        options.speed = *speed;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
    }
    return options;
}

foundation::Result<void> startCloud(const CloudOptions& options) {
    if (!options.settings) {
        FOUNDATION_TRY(startEmbeddedCloud(options.root));
        cloud().emulator->setThrottle(options.speed);
        return {};
    }
    if (cloud().emulator || cloud().given) return foundation::Failure{"the cloud is already chosen"};
    cloud().given = options.settings;
    return {};
}

std::optional<CloudSettings> cloudSettingsInForce() {
    if (cloud().given) return cloud().given;
    if (cloud().emulator) return cloudSettingsOf(*cloud().emulator);
    return std::nullopt;
}

foundation::Result<void> startEmbeddedCloud(const std::string& root) {
    Cloud& c = cloud();
    if (c.emulator) return foundation::Failure{"the cloud emulator is already running"};
    if (root.empty()) {
        auto made = makeSampleFolder();
        if (!made) return made.error();
        c.root = std::move(*made);
        c.sample = true;
    } else {
        c.root = root;
        c.sample = false;
    }
    cloudemu::Options options;
    options.root = c.root;
    c.emulator = std::make_unique<cloudemu::Emulator>(options);
    c.logCursor = 0;
    if (auto started = c.emulator->start(0); !started) {
        stopEmbeddedCloud();
        return started.error();
    }
    return {};
}

void stopEmbeddedCloud() {
    Cloud& c = cloud();
    c.emulator.reset();  // stops it
    if (c.sample) removeSampleTree(c.root);
    c.root.clear();
    c.sample = false;
    c.given.reset();
}

cloudemu::Emulator* embeddedCloud() { return cloud().emulator.get(); }

std::string embeddedCloudRoot() { return cloud().emulator ? cloud().root : std::string(); }

void registerCloudVerbs() {
    Script::registerVerb("cloud expire", expireVerb);
    Script::registerVerb("cloud revoke", revokeVerb);
    Script::registerVerb("cloud fail", failVerb);
    Script::registerVerb("cloud speed", speedVerb);
    Script::registerVerb("cloud offline", offlineVerb);
    Script::registerVerb("cloud online", onlineVerb);
    Script::registerVerb("print cloud", printCloudVerb);
    Script::registerVerb("print cloud log", printLogVerb);
}

}  // namespace brimlet
