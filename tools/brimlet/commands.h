#pragma once
// The brimlet command's subcommands; each lives in its own file.
#include <string>
#include <vector>

namespace brimlet {

using ArgList = std::vector<std::string>;

int cmdDemo(const ArgList& args);
int cmdHooks(const ArgList& args);
int cmdRun(const ArgList& args);
int cmdShell(const ArgList& args);
int cmdListing(const ArgList& args);
int cmdConfig(const ArgList& args);
int cmdEmulator(const ArgList& args);
int cmdServe(const ArgList& args);

// The listing's usage, here because the executable answers for it without
// the module that holds the other commands' usages.
inline constexpr char kListingSynopsis[] = "listing SERVICE FILE [--folder PATH]";
inline constexpr char kListingSummary[] = "parse a listing reply as the browser does";

// True when the arguments ask for the command's usage instead.
inline bool asksForHelp(const ArgList& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// A command's option error: the reason and the command's usage on standard
// error; gives the exit status of such errors (2). The module's commands only.
int usageError(const std::string& command, const std::string& reason);

}  // namespace brimlet
