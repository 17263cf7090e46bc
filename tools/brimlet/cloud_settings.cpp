/*
 * Builds the cloud browser's hosts and client credentials, either from a running emulator or from
 * a settings file. A file is read whole, parsed, and rewritten as a small start-up settings
 * document, so that bl::parseStartupSettings applies its own checks to it. Role names and
 * addresses are checked after that, and settings are returned only once all the checks have
 * passed.
 */
#include "brimlet/cloud_settings.h"

#include <cerrno>

#include "cloud/service.h"
#include "cloudemu/emulator.h"
#include "foundation/collections.h"
#include "foundation/fd_io.h"
#include "foundation/json.h"
#include "foundation/plist.h"
#include "host/host_names.h"

namespace brimlet {

namespace {

using foundation::Failure;
using foundation::NSArray;
using foundation::NSDictionary;

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 1 << 20;

Failure refused(const std::string& file, std::string why) { return Failure{file + ": " + std::move(why), {}, EINVAL}; }

// JSON when it begins as a JSON object does, else a property list.
foundation::Result<objc::Value> parse(const std::string& bytes) {
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && bytes[first] == '{') return foundation::parseJSON(bytes);
    return foundation::readPropertyList(bytes);
}

}  // namespace

CloudSettings cloudSettingsOf(const cloudemu::Emulator& emulator) {
    CloudSettings s;
    s.hosts = emulator.hostSettings();
    for (int i = 0; i < bl::kServiceCount; ++i)
        s.clients[static_cast<std::size_t>(i)] = {emulator.client(i).id, emulator.client(i).secret};
    return s;
}

foundation::Result<CloudSettings> readCloudSettings(const std::string& file) {
    auto bytes = foundation::readWholeFile(file, kMaxFileBytes);
    // The size limit has to be tested before the general failure below, which reports other read
    // errors as ENOENT.
    if (!bytes && bytes.error().code == EFBIG) return refused(file, "too large for cloud settings");
    if (!bytes) return Failure{"cannot read the cloud settings " + file, {}, ENOENT};
    auto value = parse(*bytes);
    // A parse failure and a parsed value of another type both leave a null pointer here, so they
    // share one message.
    auto* dict = value ? value->as<NSDictionary>() : nullptr;
    if (!dict) return refused(file, "not a property list or JSON dictionary");
    for (const char* key : {"hosts", "clients"})
        if (!dict->contains(key)) return refused(file, std::string("lacks \"") + key + "\"");

    // The clients and hosts are checked as the start-up settings check them.
    auto names = NSArray::create();
    for (const char* name : host::kHostNames) names->addObject(std::string(name));
    // Only these two entries are carried over; other keys in the file are dropped and cannot
    // affect the result.
    auto whole = NSDictionary::create(
        {{"hostNames", names}, {"hosts", dict->objectForKey("hosts")}, {"clients", dict->objectForKey("clients")}});
    auto xml = foundation::writeXMLPropertyList(objc::Value(whole));
    if (!xml) return refused(file, xml.error().message());
    auto startup = bl::parseStartupSettings(*xml);
    if (!startup) return refused(file, startup.error().message());
    if (startup->hosts.empty()) return refused(file, "\"hosts\" names no address");
    const auto& known = bl::defaultServiceHosts();
    for (const auto& [role, url] : startup->hosts) {
        // The role is checked before its address, so an entry wrong in both is reported as an
        // unknown role.
        if (!known.count(role)) return refused(file, "unknown host role \"" + role + "\"");
        if (auto checked = bl::checkBaseURL(url); !checked)
            return refused(file, "the address of \"" + role + "\" is refused (" + checked.error().why + "): " + url);
    }
    return CloudSettings{std::move(startup->hosts), startup->clients};
}

}  // namespace brimlet
