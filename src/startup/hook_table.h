#pragma once
// The hook table: what the initialiser adds to and replaces on the host's
// and the system's classes, and the handles it keeps for later use.
#include <functional>

#include "objc/runtime.h"
#include "startup/settings.h"

namespace bl {

constexpr int kHookRowCount = 24;

// Instance-variable handles and classes written once during installation
// and only read afterwards.
struct StartupHandles {
    objc::Class* bodyFieldClass = nullptr;       // MFComposeBodyField
    objc::Ivar bodyFieldDocument = nullptr;      // its _document
    objc::Class* activityClass = nullptr;        // UIActivity, when the system has it
    objc::Class* saveActivityClass = nullptr;    // BLSaveActivity
    objc::Ivar saveActivityController = nullptr; // its DIC
    objc::Ivar optionsMenu = nullptr;            // UIDocumentInteractionController _optionsMenu
    objc::Ivar transferButtonItem = nullptr;     // message viewer's _transferButtonItem
};
const StartupHandles& startupHandles();

// The implementation a replaced row had before it was replaced; empty when
// the row was not installed (or is an added method).
const objc::IMP& savedImplementation(int row);
// Calls a replaced row's previous implementation with the same receiver and
// selector.
objc::Value callSaved(int row, objc::Object* self, objc::SEL cmd, objc::Args args);

// What a row does beyond the call-through that the table prescribes. For the
// rows whose previous implementation is "called first" (7, 8, 21) the body
// runs after it and its result is dropped; for the others (added methods and
// rows 9, 15 to 20) the body is the whole method.
using HookBody = std::function<objc::Value(objc::Object* self, objc::SEL cmd, objc::Args args)>;
void setHookBody(int row, HookBody body);
// Sets the body only when none was set before (a test's own body wins).
void setDefaultHookBody(int row, HookBody body);
// Installs the bodies that the library's subsystems provide; the initialiser
// calls it before installing. Rows without one keep the default: added
// methods do nothing, replacements call through.
void registerHookBodies();

// Installs rows 1 to 24 in the table's order on the branch that the system
// has. Runs once per process; later calls do nothing.
void installHooks(const StartupSettings& settings);

// The replacement of row 24: the previous result, with "public.data" turned
// into "public.plain-text".
objc::Value adjustTypeIdentifier(const objc::Value& result);

}  // namespace bl
