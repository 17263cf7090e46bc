#include <cstdio>
#include <cstring>
#include <string>

#include "brimlet/commands.h"
#include "brimlet/session.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const brimlet::ArgList&);  // none for the executable's own
    const char* usage;
};

const Command kCommands[] = {
    {"demo", brimlet::cmdDemo, "demo [--out DIR] [--cloud-root DIR | --cloud-settings FILE]\n"
                               "                            walk through the product on a fresh device"},
    {"hooks", brimlet::cmdHooks,
     "hooks [--system with-activity|without-activity] [--without-class NAME]\n"
     "                            launch the host and list what Brimlet installed"},
    {"run", brimlet::cmdRun, "run [--cloud-root DIR | --cloud-settings FILE] SCRIPT\n"
                             "                            run a script of user actions"},
    {"shell", brimlet::cmdShell, "shell [--cloud-root DIR | --cloud-settings FILE]\n"
                                 "                            type user actions at a prompt"},
    {"serve", brimlet::cmdServe, "serve [--port N] [--device phone|pad] [--system ...] [--lang CODE]\n"
                                 "      [--cloud-root DIR | --cloud-settings FILE]\n"
                                 "                            show the device in a web browser on loopback"},
    {"listing", nullptr, "listing SERVICE FILE [--folder PATH]\n"
                         "                            parse a listing reply as the browser does"},
    {"config", brimlet::cmdConfig, "config show [--device-root DIR]\n"
                                   "                            print the configuration file"},
    {"emulator", brimlet::cmdEmulator, "emulator --root DIR [--port N] [--tls] [--write-settings FILE]\n"
                                       "                            serve the four cloud services on loopback"},
};

int usage(FILE* out) {
    std::fprintf(out, "usage: brimlet COMMAND [ARGS]\n\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
    if (out == stderr) return 2;
    std::fprintf(out,
                 "\nrun, shell, serve and demo serve the four cloud services on a loopback port of their own,\n"
                 "over --cloud-root DIR or else a sample tree, and point the device at it; with\n"
                 "--cloud-settings FILE (as `emulator --write-settings FILE` writes it) they point the\n"
                 "device at the cloud FILE names instead and serve none.\n\n"
                 "Script actions (run, shell):\n%s",
                 brimlet::verbHelp().c_str());
    return 0;
}

}  // namespace

// The commands that need the device and the host, and the help: the
// executable hands its arguments here for every command but its own.
extern "C" __attribute__((visibility("default"))) int brimletCommandMain(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))
        return usage(stdout);
    brimlet::ArgList args(argv + 2, argv + argc);
    for (const auto& c : kCommands)
        if (c.run && !std::strcmp(argv[1], c.name)) return c.run(args);
    std::fprintf(stderr, "brimlet: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
