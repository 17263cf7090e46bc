#include "startup/settings.h"

#include "startup/host_name_roles.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace bl {

namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::optional<std::string> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* s = nullptr;
    plist_get_string_val(node, &s);
    if (!s) return std::nullopt;
    std::string out(s);
    free(s);
    return out;
}

std::vector<plist_t> arrayItems(plist_t array) {
    std::vector<plist_t> out;
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return out;
    // Arrays read from the binary form are lists: walk, do not index.
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item) break;
        out.push_back(item);
    }
    free(it);
    return out;
}

}  // namespace

std::optional<StartupSettings> parseStartupSettings(const std::string& bytes, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<StartupSettings> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (bytes.empty() || bytes.size() > kMaxSettingsBytes) return fail("not a property list");
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return fail("not a property-list dictionary");

    StartupSettings s;
    auto names = arrayItems(plist_dict_get_item(raw, "hostNames"));
    if (names.size() != kHostNameCount) return fail("\"hostNames\" must hold 12 names");
    for (int i = 0; i < kHostNameCount; ++i) {
        auto name = stringOf(names[i]);
        if (!name || !hostNameFitsRole(*name, i))
            return fail("host name " + std::to_string(i) + " is missing or does not fit its role");
        s.hostNames[i] = *name;
    }

    auto clients = arrayItems(plist_dict_get_item(raw, "clients"));
    if (clients.size() != s.clients.size()) return fail("\"clients\" must hold 4 entries");
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (plist_get_node_type(clients[i]) != PLIST_DICT) return fail("client " + std::to_string(i) + " is not a dictionary");
        auto id = stringOf(plist_dict_get_item(clients[i], "clientID"));
        auto secret = stringOf(plist_dict_get_item(clients[i], "clientSecret"));
        if (!id || id->empty() || !secret || secret->empty())
            return fail("client " + std::to_string(i) + " lacks its id or secret");
        s.clients[i] = {*id, *secret};
    }

    if (plist_t hosts = plist_dict_get_item(raw, "hosts")) {
        if (plist_get_node_type(hosts) != PLIST_DICT) return fail("\"hosts\" is not a dictionary");
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(hosts, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(hosts, it, &key, &val);
            if (!val) {
                free(key);
                break;
            }
            std::string k = key ? key : "";
            free(key);
            auto url = stringOf(val);
            if (!url || url->empty()) {
                free(it);
                return fail("host \"" + k + "\" has no address");
            }
            s.hosts[k] = *url;
        }
        free(it);
    }
    return s;
}

std::optional<StartupSettings> readStartupSettings(const std::string& realPath, std::string* why) {
    struct stat st {};
    if (::stat(realPath.c_str(), &st) != 0) {
        if (why) *why = "no settings file at " + realPath;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxSettingsBytes) {
        if (why) *why = "settings file " + realPath + " is not a small regular file";
        return std::nullopt;
    }
    std::ifstream in(realPath, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    if (!in.good() && !in.eof()) {
        if (why) *why = "cannot read " + realPath;
        return std::nullopt;
    }
    auto s = parseStartupSettings(buf.str(), why);
    if (!s && why) *why = realPath + ": " + *why;
    return s;
}

namespace {
StartupSettings& current() {
    static StartupSettings s;
    return s;
}
}  // namespace

const StartupSettings& startupSettings() { return current(); }
void setStartupSettings(const StartupSettings& s) { current() = s; }

}  // namespace bl
