#include "startup/settings.h"

#include <cerrno>

#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/plist.h"
#include "startup/host_name_roles.h"

namespace bl {

namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

std::optional<std::string> stringOf(const objc::Value& v) {
    if (!v.isString()) return std::nullopt;
    return v.str();
}

const foundation::NSArray* arrayOf(const objc::Value& v) { return v.as<foundation::NSArray>(); }

}  // namespace

foundation::Result<StartupSettings> parseStartupSettings(const std::string& bytes) {
    auto fail = [](std::string reason) { return foundation::Failure{std::move(reason), {}, EINVAL}; };
    if (bytes.empty() || bytes.size() > kMaxSettingsBytes) return fail("not a property list");
    objc::Value root = foundation::readPropertyList(bytes).valueOr({});
    auto* dict = root.as<foundation::NSDictionary>();
    if (!dict) return fail("not a property-list dictionary");

    StartupSettings s;
    auto* names = arrayOf(dict->objectForKey("hostNames"));
    if (!names || names->count() != kHostNameCount) return fail("\"hostNames\" must hold 12 names");
    for (int i = 0; i < kHostNameCount; ++i) {
        auto name = stringOf(names->objectAtIndex(static_cast<std::size_t>(i)));
        if (!name || !hostNameFitsRole(*name, i))
            return fail("host name " + std::to_string(i) + " is missing or does not fit its role");
        s.hostNames[i] = *name;
    }

    auto* clients = arrayOf(dict->objectForKey("clients"));
    if (!clients || clients->count() != s.clients.size())
        return fail("\"clients\" must hold " + std::to_string(s.clients.size()) + " entries");
    for (std::size_t i = 0; i < clients->count(); ++i) {
        auto* client = clients->objectAtIndex(i).as<foundation::NSDictionary>();
        if (!client) return fail("client " + std::to_string(i) + " is not a dictionary");
        auto id = stringOf(client->objectForKey("clientID"));
        auto secret = stringOf(client->objectForKey("clientSecret"));
        if (!id || id->empty() || !secret || secret->empty())
            return fail("client " + std::to_string(i) + " lacks its id or secret");
        s.clients[i] = {*id, *secret};
    }

    if (dict->contains("hosts")) {
        auto* hosts = dict->objectForKey("hosts").as<foundation::NSDictionary>();
        if (!hosts) return fail("\"hosts\" is not a dictionary");
        for (const auto& [key, value] : hosts->map()) {
            auto url = stringOf(value);
            if (!url || url->empty()) return fail("host \"" + key + "\" has no address");
            s.hosts[key] = *url;
        }
    }
    if (dict->contains("linkOfferLimit")) {
        objc::Value limit = dict->objectForKey("linkOfferLimit");
        if (!limit.isInteger() || (!limit.isUnsigned() && limit.toInt() < 0))
            return fail("\"linkOfferLimit\" is not a count of bytes");
        s.linkOfferLimit = limit.toUInt();
    }
    return s;
}

foundation::Result<StartupSettings> readStartupSettings(const std::string& devicePath) {
    auto bytes = foundation::Device::readFile(devicePath, kMaxSettingsBytes);
    if (!bytes) {
        if (bytes.error().code == ENOENT) return foundation::Failure{"no settings file at " + devicePath, {}, ENOENT};
        return bytes.error();
    }
    auto s = parseStartupSettings(*bytes);
    // Puts the path in front of the parser's reason and keeps its code.
    if (!s) return foundation::Failure{devicePath, s.error().message(), s.error().code};
    return s;
}

}  // namespace bl
