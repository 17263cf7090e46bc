/*
 * Turns the runtime's journal of one host launch into a listing on standard output, with errors on
 * standard error. Arguments are settled before a device root is made, so a wrong one returns 2
 * with nothing to clean up. The root is then made and prepared, the host launched on it, and the
 * journal read only if Brimlet itself loaded. Once the root exists, a failure sets the status to 1
 * instead of returning, so control still reaches the removal at the end.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "brimlet/commands.h"
#include "brimlet/device_setup.h"
#include "foundation/result.h"
#include "host/host_classes.h"
#include "host/launcher.h"
#include "objc/runtime.h"

namespace brimlet {

namespace {

// A class to leave out must be one the host has: any other name would
// leave out nothing and list the full table as if it had.
foundation::Result<void> checkHostClass(const std::string& name) {
    const auto names = host::hostClassNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) return {};
    std::string known;
    // The separator goes before each name but the first: A and B give "A, B".
    for (const auto n : names) known.append(known.empty() ? "" : ", ").append(n);
    return foundation::Failure{"the host has no class '" + name + "' (it has " + known + ")"};
}

}  // namespace

// Launches the host with Brimlet on a fresh device and lists, in the order
// of installation, every row of the hook table that took effect.
int cmdHooks(const ArgList& args) {
    host::LaunchOptions options;
    for (const auto& a : args)
        if (a == "--device-root" || a == "--lang") {
            // Refused before the shared parser sees them: the device root is this command's own,
            // set below.
            std::fprintf(stderr, "brimlet hooks: %s is not an option of this command\n", a.c_str());
            return 2;
        }
    if (auto parsed = host::parseLaunchOptions(args, options); !parsed)
        return usageError("hooks", parsed.error().message());
    // Stopping one short of the end means that args[++i] exists. The extra step passes over the
    // value, and a repeated option has each of its names checked.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--without-class") continue;
        if (auto known = checkHostClass(args[++i]); !known) {
            std::fprintf(stderr, "brimlet hooks: %s\n", known.error().message().c_str());
            return 2;
        }
    }
    std::string root = makeTemporaryDeviceRoot();
    if (root.empty()) {
        std::fprintf(stderr, "brimlet hooks: cannot make a device root\n");
        return 1;
    }
    options.deviceRoot = root;
    int status = 0;
    if (auto prepared = prepareDevice(root); !prepared) {
        std::fprintf(stderr, "brimlet hooks: %s\n", prepared.error().message().c_str());
        status = 1;
    } else {
        auto extensions = host::launch(options);
        bool loaded = false;
        // After a failed launch the loop runs over an empty list, and the error is reported below.
        for (const auto& e : extensions ? *extensions : std::vector<host::ExtensionLoad>{}) {
            if (e.name == "Brimlet" && e.loaded) loaded = true;
            // An extension other than Brimlet that did not load is reported here but leaves the
            // status as it is.
            if (!e.loaded) std::fprintf(stderr, "brimlet hooks: %s not loaded: %s\n", e.name.c_str(), e.error.c_str());
        }
        if (!extensions) {
            std::fprintf(stderr, "brimlet hooks: %s\n", extensions.error().message().c_str());
            status = 1;
        } else if (!loaded) {
            std::fprintf(stderr, "brimlet hooks: Brimlet was not loaded\n");
            status = 1;
        } else {
            for (const auto& e : objc::journal()) {
                // rfind from position 0 can match only at the start, so this is a prefix test:
                // "row 3" passes, "arrow 3" does not.
                if (e.image != "Brimlet" || e.label.rfind("row ", 0) != 0) continue;
                if (e.kind != objc::JournalEntry::AddedMethod && e.kind != objc::JournalEntry::ReplacedMethod) continue;
                std::printf("%s %s %s %s\n", e.label.c_str(), e.className.c_str(), e.name.c_str(),
                            e.kind == objc::JournalEntry::AddedMethod ? "added" : "replaced");
            }
        }
    }
    // The rows go out before the device root is removed.
    std::fflush(stdout);
    removeDeviceRoot(root);
    return status;
}

}  // namespace brimlet
