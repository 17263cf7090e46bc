#include <cstdio>
#include <fstream>
#include <iostream>

#include "brimlet/commands.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/session.h"
#include "automation/script.h"

namespace brimlet {

// Runs a script of user actions against a fresh device root and the
// embedded cloud; the first failing line stops it with its number and why.
int cmdRun(const ArgList& given) {
    ArgList args = given;
    auto cloudRoot = takeCloudRootOption(args);
    if (!cloudRoot || args.size() != 1) {
        if (!cloudRoot) std::fprintf(stderr, "brimlet run: %s\n", cloudRoot.error().message().c_str());
        std::fprintf(stderr, "usage: brimlet run [--cloud-root DIR] SCRIPT\n");
        return 2;
    }
    std::ifstream in(args[0]);
    if (!in) {
        std::fprintf(stderr, "brimlet run: cannot read %s\n", args[0].c_str());
        return 2;
    }
    if (auto started = startEmbeddedCloud(*cloudRoot); !started) {
        std::fprintf(stderr, "brimlet run: %s\n", started.error().message().c_str());
        return 1;
    }
    beginSession();
    automation::Script script;
    int status = script.run(in, std::cout, std::cerr);
    std::cout.flush();
    endSession();
    return status;
}

}  // namespace brimlet
