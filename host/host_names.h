#pragma once
// The names this host gives the classes and operations that extensions may
// hook, in the order of an extension's host name table, and the host's
// identity on the device.
#include <array>

namespace host {

inline constexpr const char* kBundleIdentifier = "com.apple.mobilemail";
inline constexpr const char* kBundlePath = "/Applications/MobileMail.app";

inline constexpr std::array<const char*, 12> kHostNames = {
    "addButtonWithTitle:",                          // UIActionSheet
    "setCancelButtonIndex:",                        // UIActionSheet
    "setDestructiveButtonIndex:",                   // UIActionSheet
    "actionSheet:clickedButtonAtIndex:",            // UIDocumentInteractionController
    "actionSheet:didDismissWithButtonIndex:",       // UIDocumentInteractionController
    "presentOptionsMenuFromRect:inView:animated:",  // UIDocumentInteractionController
    "MessageViewController",                        // the message viewer
    "activitiesForDocumentInteractionController:",  // its activities for a document
    "_setupTransferButtonAnimated:",                // its transfer button set-up
    "ComposeViewController",                        // the compose screen
    "MFTypeReporter",                               // reports an item's type identifier
    "typeIdentifier",                               // ... as a string
};

}  // namespace host
