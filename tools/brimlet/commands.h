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

}  // namespace brimlet
