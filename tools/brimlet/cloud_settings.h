#pragma once
// Where the device's cloud browser goes: the part of the start-up settings
// that names the services' addresses ("hosts") and the client credentials
// ("clients"). Made from the embedded emulator, or read from a file that
// `brimlet emulator --write-settings` (or a person) wrote.
#include <array>
#include <map>
#include <string>

#include "cloud/service_count.h"
#include "foundation/result.h"
#include "startup/settings.h"

namespace cloudemu {
class Emulator;
}

namespace brimlet {

struct CloudSettings {
    std::map<std::string, std::string> hosts;  // host role -> base address
    std::array<bl::ClientCredentials, bl::kServiceCount> clients;
};

// The settings of a running emulator.
CloudSettings cloudSettingsOf(const cloudemu::Emulator& emulator);

// Reads a property list (binary or XML) or JSON file holding a dictionary
// with "hosts" (host role to an http or https address) and "clients" (four
// dictionaries with "clientID" and "clientSecret"), as the start-up
// settings hold them. Fails with the reason when the file cannot be read,
// lacks a key, or names an unknown role or an address of another kind.
foundation::Result<CloudSettings> readCloudSettings(const std::string& file);

}  // namespace brimlet
