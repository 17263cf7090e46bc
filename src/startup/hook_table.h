#pragma once
// The hook table: what the initialiser adds to and replaces on the host's
// and the system's classes. What it keeps for the subsystems (handles, the
// replaced implementations, the host names) lives in common/.
#include <functional>

#include "common/hook_rows.h"
#include "objc/runtime.h"
#include "startup/settings.h"

namespace bl {

// What a row does beyond the call-through that the table prescribes. For the
// rows whose previous implementation is "called first" (kRowComposeWillRotate,
// kRowComposeViewDidAppear, kRowViewerSetupTransfer) the body runs after it
// and its result is dropped; for the others (added methods, the viewer's
// activities and the options-sheet rows) the body is the whole method.
using HookBody = std::function<objc::Value(objc::Object* self, objc::SEL cmd, objc::Args args)>;
void setHookBody(int row, HookBody body);
// Sets the body only when none was set before (a test's own body wins).
void setDefaultHookBody(int row, HookBody body);
// Installs the bodies that the library's subsystems provide; the initialiser
// calls it before installing. Rows without one keep the default: added
// methods do nothing, replacements call through.
void registerHookBodies();

// Installs the rows in the table's order on the branch that the system
// has. Runs once per process; later calls do nothing.
void installHooks(const StartupSettings& settings);

// The replacement of kRowTypeIdentifier: the previous result, with "public.data" turned
// into "public.plain-text".
objc::Value adjustTypeIdentifier(const objc::Value& result);

}  // namespace bl
