#pragma once
// The script verbs of the host: choose the device, system and language,
// launch the host with Brimlet on a fresh device root, open a compose
// screen. They join the UI toolkit's generic verbs in one script language.
#include <string>

namespace brimlet {

// Registers the verbs (once) and starts on the virtual clock, so scripts
// never sleep.
void beginSession();
// Removes the session's device root and stops its cloud emulator.
void endSession();

// The text that `help` prints: every verb, one a line, with what follows it
// where it takes something.
std::string verbHelp();
// The help lines of the verbs whose words begin with `verb`, or a line
// saying there is none.
std::string verbHelp(const std::string& verb);

}  // namespace brimlet
