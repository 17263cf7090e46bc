#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "brimlet/commands.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/interrupt.h"
#include "brimlet/session.h"
#include "automation/script.h"

namespace brimlet {

namespace {

// Line editing that an interrupt can end: readline is fed a character at a
// time while the shell also waits for the interrupt.
std::optional<std::string>* gTyped = nullptr;
bool gTypedEnd = false;

void onTypedLine(char* raw) {
    // Off until the line has run, so that the prompt comes after its output.
    rl_callback_handler_remove();
    gTypedEnd = true;
    if (raw) {
        *gTyped = std::string(raw);
        std::free(raw);
    }
}

std::optional<std::string> readTypedLine() {
    std::optional<std::string> line;
    gTyped = &line;
    gTypedEnd = false;
    rl_callback_handler_install("brimlet> ", onTypedLine);
    while (!gTypedEnd && !interruption()) {
        pollfd wait[2] = {{0, POLLIN, 0}, {interruptDescriptor(), POLLIN, 0}};
        if (::poll(wait, 2, -1) < 0 && errno != EINTR) break;
        if (wait[0].revents && !interruption()) rl_callback_read_char();
    }
    if (!gTypedEnd) {
        rl_callback_handler_remove();  // gives the terminal back
        std::printf("\n");
        line.reset();
    }
    gTyped = nullptr;
    return line;
}

}  // namespace

// The script's actions typed one at a time, against the embedded cloud (or
// the cloud a settings file names); a failing action is reported and the
// shell goes on.
int cmdShell(const ArgList& given) {
    catchInterrupts();
    ArgList args = given;
    auto cloud = takeCloudOptions(args);
    if (!cloud || !args.empty()) {
        if (!cloud) std::fprintf(stderr, "brimlet shell: %s\n", cloud.error().message().c_str());
        std::fprintf(stderr, "usage: brimlet shell %s\n", kCloudOptionsUsage);
        return 2;
    }
    if (auto started = startCloud(*cloud); !started) {
        std::fprintf(stderr, "brimlet shell: %s\n", started.error().message().c_str());
        return 1;
    }
    beginSession();
    bool tty = ::isatty(0);
    if (tty) {
        // The signals belong to the interrupt thread, not to readline.
        rl_catch_signals = 0;
        rl_catch_sigwinch = 0;
        std::printf("Brimlet shell: type help for the actions, quit to leave.\n");
        std::fflush(stdout);
    }
    automation::Script script;
    automation::Script::Context ctx{std::cout, {}, 0};
    std::string pending;  // piped input read past the current line
    for (;;) {
        std::optional<std::string> next = tty ? readTypedLine() : readLineOrInterrupt(0, pending);
        if (!next) break;  // the end of the input, or an interrupt
        const std::string& line = *next;
        ++ctx.line;
        std::string trimmed = line;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t\r") + 1);
        if (trimmed.empty()) continue;
        if (tty) add_history(line.c_str());
        if (trimmed == "quit" || trimmed == "exit") break;
        if (trimmed == "help") {
            std::cout << "actions:\n" << verbHelp() << "  help [VERB]\n  quit\n";
            std::cout.flush();
            continue;
        }
        if (trimmed.rfind("help ", 0) == 0) {
            std::cout << verbHelp(trimmed.substr(5));
            std::cout.flush();
            continue;
        }
        if (auto ran = script.runLine(line, ctx); !ran) std::cout << "error: " << ran.error().message() << "\n";
        std::cout.flush();
    }
    endSession();
    endIfInterrupted();
    return 0;
}

}  // namespace brimlet
