#include <cstdio>
#include <cstring>
#include <string>

#include "brimlet/commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const brimlet::ArgList&);
    const char* usage;
};

const Command kCommands[] = {
    {"demo", brimlet::cmdDemo, "demo                      walk through the product on a fresh device"},
    {"hooks", brimlet::cmdHooks,
     "hooks [--system with-activity|without-activity] [--without-class NAME]\n"
     "                            launch the host and list what Brimlet installed"},
    {"run", brimlet::cmdRun, "run SCRIPT                run a script of user actions"},
    {"shell", brimlet::cmdShell, "shell                     type user actions at a prompt"},
    {"listing", brimlet::cmdListing, "listing SERVICE FILE [--folder PATH]\n"
                                     "                            parse a listing reply as the browser does"},
    {"config", brimlet::cmdConfig, "config show [--device-root DIR]\n"
                                   "                            print the configuration file"},
    {"emulator", brimlet::cmdEmulator, "emulator --root DIR [--port N] [--tls]\n"
                                       "                            serve the four cloud services on loopback"},
};

int usage(FILE* out) {
    std::fprintf(out, "usage: brimlet COMMAND [ARGS]\n\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
    return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
        return usage(stdout);
    brimlet::ArgList args(argv + 2, argv + argc);
    for (const auto& c : kCommands)
        if (!std::strcmp(argv[1], c.name)) return c.run(args);
    std::fprintf(stderr, "brimlet: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
