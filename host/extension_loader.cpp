/*
 * Scans a folder for dynamic libraries, keeps those whose sibling property list names the host,
 * and opens them one after another. A filter is read under a size cap, parsed, and searched for
 * the bundle identifier; a library is opened only after that search succeeds. The runtime is told
 * the library's name just around the open, so the changes its initialiser makes carry that name. A
 * failed open becomes an entry in the answer and does not stop the libraries after it.
 */
#include "host/extension_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/collections.h"
#include "foundation/plist.h"
#include "objc/runtime.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFilterBytes = 1 << 20;

std::string readSmallFile(const fs::path& p) {
    std::error_code ec;
    // When the size cannot be read, file_size answers the largest uintmax_t, which also exceeds
    // the cap; the caller then gets an empty string, and filterNamesBundle refuses that.
    if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) > kMaxFilterBytes) return {};
    std::ifstream in(p, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

}  // namespace

bool filterNamesBundle(const std::string& bytes, const std::string& bundleId) {
    if (bytes.empty() || bytes.size() > kMaxFilterBytes) return false;
    objc::Value root = foundation::readPropertyList(bytes).valueOr({});
    // Each lookup passes null on when a level is absent or of another type, so an odd filter ends
    // as "not named".
    auto* dict = root.as<foundation::NSDictionary>();
    auto* filter = dict ? dict->objectForKey("Filter").as<foundation::NSDictionary>() : nullptr;
    auto* bundles = filter ? filter->objectForKey("Bundles").as<foundation::NSArray>() : nullptr;
    if (!bundles) return false;
    for (std::size_t i = 0; i < bundles->count(); ++i) {
        objc::Value item = bundles->objectAtIndex(i);
        if (item.isString() && item.str() == bundleId) return true;
    }
    return false;
}

std::vector<ExtensionLoad> loadExtensions(const std::string& folder, const std::string& bundleId) {
    std::vector<ExtensionLoad> out;
    std::error_code ec;
    std::vector<fs::path> libraries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".dylib") libraries.push_back(it->path());
    // Directory iteration has no fixed order; sorting makes the load order repeatable.
    std::sort(libraries.begin(), libraries.end());

    for (const auto& lib : libraries) {
        fs::path filter = lib;
        filter.replace_extension(".plist");
        if (!filterNamesBundle(readSmallFile(filter), bundleId)) continue;
        ExtensionLoad load;
        load.name = lib.stem().string();
        // What the library's initialiser changes is journaled under its name.
        objc::setLoadingImage(load.name);
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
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
