#pragma once
// What start-up leaves for the rest of Brimlet: the host name table and the
// instance-variable handles and classes it looked up. Written once during the
// load-time initialiser, read afterwards on the main thread.
#include <array>
#include <string>

#include "objc/runtime.h"

namespace bl {

struct StartupState {
    std::array<std::string, 12> hostNames;  // entries 0..11
    objc::Class* bodyFieldClass = nullptr;  // MFComposeBodyField
    objc::Ivar bodyFieldDocument = nullptr; // its _document
    objc::Class* activityClass = nullptr;   // UIActivity, when the system has it
    objc::Class* saveActivityClass = nullptr;
    objc::Ivar saveActivityDIC = nullptr;
    objc::Ivar optionsMenu = nullptr;       // UIDocumentInteractionController's _optionsMenu
    objc::Ivar transferButtonItem = nullptr;
};

StartupState& startupState();

// The device counts as an iPad only if UIDevice's current device answers
// userInterfaceIdiom with 1.
bool deviceIsPad();

// The host mail application's bundle, found through its resources directory.
objc::Value hostApplicationBundle();

}  // namespace bl
