#include <cstdio>
#include <fstream>
#include <iostream>

#include "brimlet/commands.h"
#include "brimlet/session.h"
#include "uikit/automation/script.h"

namespace brimlet {

// Runs a script of user actions against a fresh device root; the first
// failing line stops it with its number and why.
int cmdRun(const ArgList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: brimlet run SCRIPT\n");
        return 2;
    }
    std::ifstream in(args[0]);
    if (!in) {
        std::fprintf(stderr, "brimlet run: cannot read %s\n", args[0].c_str());
        return 2;
    }
    beginSession();
    uikit::automation::Script script;
    int status = script.run(in, std::cout, std::cerr);
    std::cout.flush();
    endSession();
    return status;
}

}  // namespace brimlet
