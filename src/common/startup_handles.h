#pragma once
// What the start-up found in the host and the system and keeps for the
// subsystems: instance-variable handles and classes, written once when the
// hooks are installed and only read afterwards.
#include "objc/runtime.h"

namespace bl {

struct StartupHandles {
    objc::Class* bodyFieldClass = nullptr;        // MFComposeBodyField
    objc::Ivar bodyFieldDocument = nullptr;       // its _document
    objc::Class* activityClass = nullptr;         // UIActivity, when the system has it
    objc::Class* saveActivityClass = nullptr;     // BLSaveActivity
    objc::Ivar saveActivityController = nullptr;  // its DIC
    objc::Ivar optionsMenu = nullptr;             // UIDocumentInteractionController _optionsMenu
    objc::Ivar transferButtonItem = nullptr;      // message viewer's _transferButtonItem
};

// All null before the hooks are installed.
const StartupHandles& startupHandles();
// For the installation only.
void setStartupHandles(const StartupHandles& handles);

}  // namespace bl
