#pragma once
// The hook table: what the initialiser adds to and replaces on the host's
// and the system's classes, and the handles it keeps for later use.
#include <functional>

#include "objc/runtime.h"
#include "startup/settings.h"

namespace bl {

// The rows of the hook table, numbered in installation order.
enum HookRow : int {
    kRowCloudDidSelectItems = 1,     // compose: cloudController:didSelectItemsAtPaths:
    kRowCloudDidSelectLink = 2,      // compose: cloudController:didSelectLink:
    kRowShowAttachmentOptions = 3,   // compose: BL_showAttachmentOptions:
    kRowSelectAttachmentOption = 4,  // compose: BL_selectAttachmentOption:
    kRowFinderDidSelectItems = 5,    // compose: finder:didSelectItemsAtPaths:
    kRowComposeDidSelectPath = 6,    // compose: finder:didSelectPath:
    kRowComposeWillRotate = 7,       // compose: willRotateToInterfaceOrientation:duration: (replaced)
    kRowComposeViewDidAppear = 8,    // compose: viewDidAppear: (replaced)
    kRowViewerActivities = 9,        // viewer: its activities for a document (replaced)
    kRowActivityType = 10,           // BLSaveActivity methods
    kRowActivityTitle = 11,
    kRowActivityImage = 12,
    kRowActivityCanPerform = 13,
    kRowActivityPerform = 14,
    kRowSheetAddButton = 15,         // without UIActivity: UIActionSheet (replaced)
    kRowSheetCancelIndex = 16,
    kRowSheetDestructiveIndex = 17,
    kRowDocSheetClicked = 18,        // without UIActivity: UIDocumentInteractionController (replaced)
    kRowDocSheetDismissed = 19,
    kRowDocBuildOptions = 20,
    kRowViewerSetupTransfer = 21,    // viewer: the transfer button's setup (replaced)
    kRowViewerSaveGesture = 22,      // viewer: BL_handleSaveAttachmentsGesture:
    kRowViewerDidSelectPath = 23,    // viewer: finder:didSelectPath:
    kRowTypeIdentifier = 24,         // the type reporter's identifier (replaced)
};
constexpr int kHookRowCount = kRowTypeIdentifier;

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
