#pragma once
// The cloud emulator that `brimlet run`, `shell`, `serve` and `demo` serve
// from their own process on a free loopback port, over a given folder or a
// fresh sample tree, or instead a cloud that a settings file names; and the
// script verbs that steer the emulator.
#include <cstdint>
#include <optional>
#include <string>

#include "brimlet/cloud_settings.h"
#include "brimlet/commands.h"
#include "foundation/result.h"

namespace cloudemu {
class Emulator;
}

namespace brimlet {

// Takes "--cloud-root DIR" out of `args` and gives DIR, or an empty text
// when the option is absent. Fails when DIR is missing or not a folder.
foundation::Result<std::string> takeCloudRootOption(ArgList& args);

// "--cloud-root DIR" or "--cloud-settings FILE", and "--cloud-speed RATE",
// taken out of `args`.
struct CloudOptions {
    std::string root;                       // empty: a sample tree
    std::optional<CloudSettings> settings;  // read from FILE: no emulator
    std::uint64_t speed = 0;                // bytes per second the emulator sends; 0: no limit
};
// Fails when both the root and the settings are given, when a speed is
// given for a cloud that a settings file names, or with the reason a value
// is refused.
foundation::Result<CloudOptions> takeCloudOptions(ArgList& args);
// The usage words of the options.
inline constexpr const char* kCloudOptionsUsage = "[--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE]";

// Starts the emulator over `root`, or over a sample tree made for it in a
// temporary folder when `root` is empty.
foundation::Result<void> startEmbeddedCloud(const std::string& root = {});
// With settings, the device gets them and no emulator starts; otherwise as
// startEmbeddedCloud.
foundation::Result<void> startCloud(const CloudOptions& options);
// Stops the emulator and removes the sample tree that it served; forgets
// given settings.
void stopEmbeddedCloud();
// What the device is pointed at: the given settings or the running
// emulator's; none when neither.
std::optional<CloudSettings> cloudSettingsInForce();
// The running emulator; null when none runs.
cloudemu::Emulator* embeddedCloud();
// The folder that it serves; empty when none runs.
std::string embeddedCloudRoot();

// Registers "cloud expire", "cloud revoke", "cloud fail N STATUS|drop",
// "cloud speed RATE", "cloud offline", "cloud online", "print cloud" and
// "print cloud log".
void registerCloudVerbs();

}  // namespace brimlet
