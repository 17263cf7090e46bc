#pragma once
// The cloud emulator that `brimlet run`, `shell` and `demo` serve from their
// own process on a free loopback port, over a given folder or a fresh
// sample tree, and the script verbs that steer it.
#include <string>

#include "brimlet/commands.h"
#include "foundation/result.h"

namespace cloudemu {
class Emulator;
}

namespace brimlet {

// Takes "--cloud-root DIR" out of `args` and gives DIR, or an empty text
// when the option is absent. Fails when DIR is missing or not a folder.
foundation::Result<std::string> takeCloudRootOption(ArgList& args);

// Starts the emulator over `root`, or over a sample tree made for it in a
// temporary folder when `root` is empty.
foundation::Result<void> startEmbeddedCloud(const std::string& root = {});
// Stops the emulator and removes the sample tree that it served.
void stopEmbeddedCloud();
// The running emulator; null when none runs.
cloudemu::Emulator* embeddedCloud();
// The folder that it serves; empty when none runs.
std::string embeddedCloudRoot();

// Registers "cloud expire", "cloud revoke", "cloud fail N STATUS|drop",
// "print cloud" and "print cloud log".
void registerCloudVerbs();

}  // namespace brimlet
