#pragma once
// The start-up settings: the host name table and the cloud client
// credentials, read once from a property-list file below the device root.
// Nothing here is compiled in; a device without the file runs the host
// untouched.
#include <array>
#include <map>
#include <optional>
#include <string>

#include "cloud/service_count.h"
#include "foundation/result.h"

namespace bl {

// Roles of the host name table, by entry.
enum HostName : int {
    kSheetAddButton = 0,          // UIActionSheet: add a button with a title
    kSheetSetCancelIndex = 1,     // UIActionSheet: a button index
    kSheetSetDestructiveIndex = 2,
    kDocSheetClicked = 3,         // UIDocumentInteractionController: sheet callback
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

struct ClientCredentials {
    std::string clientID;
    std::string clientSecret;
};

struct StartupSettings {
    std::array<std::string, kHostNameCount> hostNames;
    // In the service table's order: Dropbox, Box, Google Drive, SkyDrive.
    std::array<ClientCredentials, kServiceCount> clients;
    // Optional: service host role -> base address (the emulator in tests).
    std::map<std::string, std::string> hosts;
};

// Where the file lives on the device.
inline constexpr const char* kStartupSettingsPath =
    "/var/mobile/Library/Preferences/com.quorvane.brimlet.startup.plist";

// True when entry `index` names a class rather than a selector.
bool hostNameIsClass(int index);

// Parses the settings from the bytes of a binary or XML property list.
// Anything missing or malformed fails with a one-line reason.
foundation::Result<StartupSettings> parseStartupSettings(const std::string& bytes);
// Reads and parses the settings file below the device root: a regular file
// of bounded size, refused when a link leads it outside the root.
foundation::Result<StartupSettings> readStartupSettings(const std::string& devicePath = kStartupSettingsPath);

// The table in force after start-up; empty names before it.
const StartupSettings& startupSettings();
void setStartupSettings(const StartupSettings& s);
inline const std::string& hostName(int index) { return startupSettings().hostNames.at(index); }

}  // namespace bl
