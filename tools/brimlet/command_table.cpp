/*
 * Holds the table of commands and sends a command line to the function that runs it. The same
 * table feeds the general usage, the help of a single command and the synopsis shown after a usage
 * error, so a command's text is written once. The entry point answers help requests first, then
 * looks up the name and passes on the arguments that follow it. Statuses follow one pattern: 0 for
 * help that was asked for, 2 for a wrong command line, otherwise what the command returns.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "brimlet/commands.h"
#include "brimlet/session.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const brimlet::ArgList&);  // none for the executable's own
    // A further line must begin with exactly six spaces: printSynopsis looks for that indent to
    // realign it.
    const char* synopsis;
    const char* summary;
    bool cloud;  // takes --cloud-root, --cloud-settings and --cloud-speed
    bool verbs;  // reads script actions
};

// The general usage lists the rows in this order. The lookup takes the first match, so a second
// row of the same name would not be reached.
const Command kCommands[] = {
    {"demo", brimlet::cmdDemo, "demo [--out DIR] [--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE]",
     "walk through the product on a fresh device", true, false},
    {"hooks", brimlet::cmdHooks, "hooks [--system with-activity|without-activity] [--without-class NAME]",
     "launch the host and list what Brimlet installed", false, false},
    {"run", brimlet::cmdRun, "run [--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE] SCRIPT",
     "run a script of user actions", true, true},
    {"shell", brimlet::cmdShell, "shell [--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE]",
     "type user actions at a prompt", true, true},
    {"serve", brimlet::cmdServe,
     "serve [--port N] [--device phone|pad] [--system ...] [--lang CODE]\n"
     "      [--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE]",
     "show the device in a web browser on loopback", true, false},
    {"listing", nullptr, brimlet::kListingSynopsis, brimlet::kListingSummary, false, false},
    {"config", brimlet::cmdConfig, "config show [--device-root DIR]", "print the configuration file", false, false},
    {"emulator", brimlet::cmdEmulator, "emulator --root DIR [--port N] [--tls] [--write-settings FILE]",
     "serve the four cloud services on loopback", false, false},
};

// Sets each summary on its own line below the synopsis, further in than the synopsis text.
constexpr const char kSummaryIndent[] = "                            ";

constexpr const char kCloudHelp[] =
    "run, shell, serve and demo serve the four cloud services on a loopback port of their own,\n"
    "over --cloud-root DIR or else a sample tree, and point the device at it; with\n"
    "--cloud-settings FILE (as `emulator --write-settings FILE` writes it) they point the\n"
    "device at the cloud FILE names instead and serve none. --cloud-speed RATE (2M, 500k,\n"
    "1048576: bytes per second, k and M powers of 1024) limits how fast their cloud sends files.\n";

// Matches the whole name, case included, and gives null for an unknown one; the callers test for
// that.
const Command* commandNamed(const char* name) {
    for (const auto& c : kCommands)
        if (!std::strcmp(name, c.name)) return &c;
    return nullptr;
}

// The stream decides both length and status. On stderr it is the answer to a mistake: the command
// list alone, and 2. On stdout it was asked for: the cloud options and script actions follow, and
// 0.
int usage(FILE* out) {
    std::fprintf(out, "usage: brimlet COMMAND [ARGS]\n\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n%s%s\n", c.synopsis, kSummaryIndent, c.summary);
    if (out == stderr) return 2;
    std::fprintf(out, "\n%s\nScript actions (run, shell):\n%s", kCloudHelp, brimlet::verbHelp().c_str());
    return 0;
}

// The synopsis after "usage: brimlet ", its further lines under its first.
void printSynopsis(FILE* out, const Command& c) {
    std::string text = std::string("usage: brimlet ") + c.synopsis;
    // The text replaced is 7 characters, a newline and six spaces. Its replacement is 16, a
    // newline and 15 spaces, the width of "usage: brimlet ". Moving on by 16 resumes the search
    // just after the inserted text.
    for (std::size_t at = 0; (at = text.find("\n      ", at)) != std::string::npos; at += 16)
        text.replace(at, 7, "\n               ");
    std::fprintf(out, "%s\n", text.c_str());
}

// Also serves rows without a function, since it reads only their texts and flags.
int commandHelp(const Command& c) {
    printSynopsis(stdout, c);
    std::printf("%s\n", c.summary);
    if (c.cloud) std::printf("\n%s", kCloudHelp);
    if (c.verbs) std::printf("\nScript actions:\n%s", brimlet::verbHelp().c_str());
    return 0;
}

int unknownCommand(const char* name) {
    std::fprintf(stderr, "brimlet: unknown command '%s'\n", name);
    return usage(stderr);
}

}  // namespace

namespace brimlet {

// Shared by the commands' own argument checks. A name that is not in the table still gets its
// reason printed, only without a synopsis.
int usageError(const std::string& command, const std::string& reason) {
    std::fprintf(stderr, "brimlet %s: %s\n", command.c_str(), reason.c_str());
    if (const Command* c = commandNamed(command.c_str())) printSynopsis(stderr, *c);
    return 2;
}

}  // namespace brimlet

// The commands that need the device and the host, and the help: the
// executable hands its arguments here for every command but its own.
extern "C" __attribute__((visibility("default"))) int brimletCommandMain(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // Help alone prints everything; with a name after it, only that command's part. Words
        // after the name are ignored.
        if (argc < 3) return usage(stdout);
        const Command* c = commandNamed(argv[2]);
        return c ? commandHelp(*c) : unknownCommand(argv[2]);
    }
    const Command* c = commandNamed(argv[1]);
    // A row without a function, such as listing, is in the help but is not run from here, so its
    // name is reported as unknown.
    if (!c || !c->run) return unknownCommand(argv[1]);
    // Starts past the program and command names, so a command sees only its own arguments; the
    // list may be empty.
    brimlet::ArgList args(argv + 2, argv + argc);
    // Comes before the run, so that asking for help starts no device or server.
    if (brimlet::asksForHelp(args)) return commandHelp(*c);
    return c->run(args);
}
