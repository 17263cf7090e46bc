#pragma once
// The start-up settings: the host name table and the cloud client
// credentials, read once from a property-list file below the device root.
// Nothing here is compiled in; a device without the file runs the host
// untouched.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "cloud/service_count.h"
#include "common/host_name_table.h"
#include "foundation/result.h"

namespace bl {

struct ClientCredentials {
    std::string clientID;
    std::string clientSecret;
};

struct StartupSettings {
    HostNames hostNames;
    // In the service table's order: Dropbox, Box, Google Drive, SkyDrive.
    std::array<ClientCredentials, kServiceCount> clients;
    // Optional: service host role -> base address (the emulator in tests).
    std::map<std::string, std::string> hosts;
    // Optional "linkOfferLimit": a device file, photo or video larger than
    // this many bytes is offered as a link to a cloud account before it is
    // attached; 0 never offers.
    std::uint64_t linkOfferLimit = kDefaultLinkOfferLimit;
    static constexpr std::uint64_t kDefaultLinkOfferLimit = 20'000'000;
};

// Where the file lives on the device.
inline constexpr const char* kStartupSettingsPath =
    "/var/mobile/Library/Preferences/com.quorvane.brimlet.startup.plist";

// Parses the settings from the bytes of a binary or XML property list.
// Anything missing or malformed fails with a one-line reason.
foundation::Result<StartupSettings> parseStartupSettings(const std::string& bytes);
// Reads and parses the settings file below the device root: a regular file
// of bounded size, refused when a link leads it outside the root.
foundation::Result<StartupSettings> readStartupSettings(const std::string& devicePath = kStartupSettingsPath);

}  // namespace bl
