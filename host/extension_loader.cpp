#include "host/extension_loader.h"

#include <dlfcn.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "objc/runtime.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFilterBytes = 1 << 20;

std::string readSmallFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) > kMaxFilterBytes) return {};
    std::ifstream in(p, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

}  // namespace

bool filterNamesBundle(const std::string& bytes, const std::string& bundleId) {
    if (bytes.empty() || bytes.size() > kMaxFilterBytes) return false;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return false;
    bool found = false;
    plist_t filter = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "Filter") : nullptr;
    plist_t bundles = filter && plist_get_node_type(filter) == PLIST_DICT ? plist_dict_get_item(filter, "Bundles") : nullptr;
    if (bundles && plist_get_node_type(bundles) == PLIST_ARRAY) {
        plist_array_iter it = nullptr;
        plist_array_new_iter(bundles, &it);
        for (plist_t item = nullptr;; item = nullptr) {
            plist_array_next_item(bundles, it, &item);
            if (!item) break;
            if (plist_get_node_type(item) != PLIST_STRING) continue;
            char* s = nullptr;
            plist_get_string_val(item, &s);
            if (s && bundleId == s) found = true;
            std::free(s);
        }
        std::free(it);
    }
    plist_free(root);
    return found;
}

std::vector<ExtensionLoad> loadExtensions(const std::string& folder, const std::string& bundleId) {
    std::vector<ExtensionLoad> out;
    std::error_code ec;
    std::vector<fs::path> libraries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".dylib") libraries.push_back(it->path());
    std::sort(libraries.begin(), libraries.end());

    for (const auto& lib : libraries) {
        fs::path filter = lib;
        filter.replace_extension(".plist");
        if (!filterNamesBundle(readSmallFile(filter), bundleId)) continue;
        ExtensionLoad load;
        load.name = lib.stem().string();
        // What the library's initialiser changes is journaled under its name.
        objc::setLoadingImage(load.name);
        void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        objc::setLoadingImage("");
        objc::setJournalLabel("");
        if (handle) {
            load.loaded = true;  // kept open for the life of the process
        } else {
            const char* e = ::dlerror();
            load.error = e ? e : "cannot load";
        }
        out.push_back(std::move(load));
    }
    return out;
}

}  // namespace host
