#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "brimlet/commands.h"
#include "brimlet/session.h"
#include "objc/runtime.h"
#include "uikit/automation/script.h"

namespace brimlet {

namespace {

// What Brimlet's initialiser installed, row by row.
void printInstalledRows() {
    int rows = 0;
    for (const auto& e : objc::journal()) {
        if (e.image != "Brimlet" || e.label.rfind("row ", 0) != 0) continue;
        if (e.kind != objc::JournalEntry::AddedMethod && e.kind != objc::JournalEntry::ReplacedMethod) continue;
        std::printf("  %-7s %-32s %s %s\n", e.label.c_str(), e.className.c_str(), e.name.c_str(),
                    e.kind == objc::JournalEntry::AddedMethod ? "(added)" : "(replaced)");
        ++rows;
    }
    std::printf("  %d rows installed\n", rows);
}

int runStep(uikit::automation::Script& script, const std::string& text) {
    std::istringstream in(text);
    return script.run(in, std::cout, std::cerr);
}

}  // namespace

// Sets up a device (settings, library and its filter), launches the host
// with Brimlet as the device would, and shows what happened.
int cmdDemo(const ArgList& args) {
    std::string out = "brimlet-demo";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else {
            std::fprintf(stderr, "usage: brimlet demo [--out DIR]\n");
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "brimlet demo: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    beginSession();
    uikit::automation::Script script;
    std::printf("== A fresh phone with Brimlet in its extension folder; the mail application starts\n");
    int status = runStep(script, "device phone\nlaunch\n");
    if (status == 0) {
        std::printf("\n== What Brimlet's initialiser installed in the host\n");
        printInstalledRows();
        std::printf("\n== A new message: the compose screen\n");
        std::string shot = (std::filesystem::path(out) / "compose.png").string();
        status = runStep(script, "compose\nprint screen\nshot \"" + shot + "\"\n");
        if (status == 0) std::printf("\nscreenshot: %s\n", shot.c_str());
    }
    std::fflush(stdout);
    endSession();
    return status;
}

}  // namespace brimlet
