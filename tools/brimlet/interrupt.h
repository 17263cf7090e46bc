#pragma once
// Ctrl-C (SIGINT) and SIGTERM for the commands that leave temporary folders
// behind unless they end in order: the device root holds sealed tokens and
// client secrets. The signals never reach a handler; a thread of their own
// takes them. The first one asks the command to stop: its input ends, the
// session ends as usual, and the process then ends by that signal. A second
// one, or a command still busy after a few seconds, removes the folders at
// once and ends the process.
#include <optional>
#include <string>

namespace brimlet {

// Blocks the two signals in this thread and in every thread started after
// it, and starts the thread that takes them. Called first, before any other
// thread exists; once per process.
void catchInterrupts();
// The signal that asked the command to stop, or 0.
int interruption();
// Readable once a stop has been asked; -1 before catchInterrupts().
int interruptDescriptor();
// Ends the process by the signal that asked it to stop, if one did. Called
// once the session has ended.
void endIfInterrupted();

// An interrupt that cannot wait for the command removes the folders made
// by makeFolderRemovedOnInterrupt; one is forgotten once the command
// removed it itself.
void forgetOnInterrupt(const std::string& folder);
// Makes a folder with mkdtemp(3) from `pattern` and registers it, with no
// moment in between at which an interrupt would leave it behind.
std::string makeFolderRemovedOnInterrupt(std::string pattern);

// The next line of `fd` (without its newline), the unfinished last line at
// its end, or none at its end or once a stop has been asked. `pending`
// keeps what was read past the line.
std::optional<std::string> readLineOrInterrupt(int fd, std::string& pending);

}  // namespace brimlet
