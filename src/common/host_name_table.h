#pragma once
// The host name table: the names of the host's classes and selectors that
// the library reaches, by role. They come from the start-up settings, so
// that nothing of the host is compiled in; the table in force is set once
// when the hooks are installed.
#include <array>
#include <string>

namespace bl {

// Roles of the host name table, by entry.
enum HostName : int {
    kSheetAddButton = 0,       // UIActionSheet: add a button with a title
    kSheetSetCancelIndex = 1,  // UIActionSheet: a button index
    kSheetSetDestructiveIndex = 2,
    kDocSheetClicked = 3,  // UIDocumentInteractionController: sheet callback
    kDocSheetDismissed = 4,
    kDocPresentOptionsMenu = 5,
    kMessageViewerClass = 6,
    kMessageViewerActivities = 7,
    kMessageViewerSetupTransfer = 8,
    kComposeClass = 9,
    kTypeReporterClass = 10,
    kTypeReporterIdentifier = 11,
};
constexpr int kHostNameCount = 12;

using HostNames = std::array<std::string, kHostNameCount>;

// The table in force; empty names before the hooks are installed.
const HostNames& hostNames();
inline const std::string& hostName(int index) { return hostNames().at(static_cast<std::size_t>(index)); }
// For the installation only.
void setHostNames(const HostNames& names);

}  // namespace bl
