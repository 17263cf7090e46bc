#pragma once
// The "Save" action for documents the host offers to other applications: an
// activity where the system has the activity class, else a first "Save"
// button spliced into the document's options sheet.
#include <cstdint>

#include "objc/runtime.h"

namespace bl {

inline constexpr const char* kSaveActivityType = "com.quorvane.brimlet.save";

// Methods of BLSaveActivity.
objc::IMP activityTypeIMP();
objc::IMP activityTitleIMP();
objc::IMP activityImageIMP();
objc::IMP canPerformWithActivityItemsIMP();
objc::IMP performActivityIMP();

// Replacement of the message viewer's operation that lists the activities
// offered for a document interaction controller.
objc::IMP offerActivitiesReplacement(const objc::IMP* previous);

// Replacements on the system without the activity class, by host name entry.
objc::IMP sheetAddButtonReplacement(const objc::IMP* previous);          // entry 0
objc::IMP sheetButtonIndexReplacement(const objc::IMP* previous);        // entries 1 and 2
objc::IMP documentSheetClickedReplacement(const objc::IMP* previous);    // entry 3
objc::IMP documentSheetDismissedReplacement(const objc::IMP* previous);  // entry 4
objc::IMP documentBuildOptionsReplacement(const objc::IMP* previous);    // entry 5

// 0 idle, 255 building without the Save button yet, 1 building with it first.
std::uint8_t optionsSheetState();

// Opens the file browser in its save mode for the receiver's document.
void presentSaveBrowser(objc::Object* receiver);

}  // namespace bl
