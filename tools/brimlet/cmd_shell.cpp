/*
 * Reads actions from a terminal or a pipe and runs each through one script and one context, so
 * what these hold lasts from line to line. Blank lines, help and quit are dealt with here and the
 * rest goes to the script. The embedded cloud starts before the session, which ends the same way
 * on quit and at the end of input.
 */
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "brimlet/commands.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/session.h"
#include "automation/script.h"

namespace brimlet {

// The script's actions typed one at a time, against the embedded cloud; a
// failing action is reported and the shell goes on.
int cmdShell(const ArgList& given) {
    // takeCloudRootOption erases what it takes, hence the copy; a word still left afterwards is a
    // usage error.
    ArgList args = given;
    auto cloudRoot = takeCloudRootOption(args);
    if (!cloudRoot || !args.empty()) {
        if (!cloudRoot) std::fprintf(stderr, "brimlet shell: %s\n", cloudRoot.error().message().c_str());
        std::fprintf(stderr, "usage: brimlet shell [--cloud-root DIR]\n");
        return 2;
    }
    if (auto started = startEmbeddedCloud(*cloudRoot); !started) {
        std::fprintf(stderr, "brimlet shell: %s\n", started.error().message().c_str());
        return 1;
    }
    beginSession();
    bool tty = ::isatty(0);
    if (tty) std::printf("Brimlet shell: type help for the actions, quit to leave.\n");
    automation::Script script;
    automation::Script::Context ctx{std::cout, {}, 0};
    for (;;) {
        std::string line;
        if (tty) {
            char* raw = readline("brimlet> ");
            // Null means end of input, such as Ctrl-D on an empty line; otherwise the text is
            // malloc'ed and ours to free.
            if (!raw) break;
            line = raw;
            std::free(raw);
        } else if (!std::getline(std::cin, line)) {
            break;  // piped input: no line editing, no echo
        }
        // Blank lines count too, so an action after one blank first line is number 2.
        ++ctx.line;
        std::string trimmed = line;
        // On a line of blanks the search gives npos and everything is erased; below, npos + 1
        // wraps to 0, which is harmless on an empty text.
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t\r") + 1);
        if (trimmed.empty()) continue;
        if (tty) add_history(line.c_str());
        if (trimmed == "quit" || trimmed == "exit") break;
        if (trimmed == "help") {
            std::cout << "actions:\n" << verbHelp() << "  help [VERB]\n  quit\n";
            continue;
        }
        if (trimmed.rfind("help ", 0) == 0) {
            std::cout << verbHelp(trimmed.substr(5));
            continue;
        }
        if (auto ran = script.runLine(line, ctx); !ran) std::cout << "error: " << ran.error().message() << "\n";
        std::cout.flush();
    }
    endSession();
    return 0;
}

}  // namespace brimlet
