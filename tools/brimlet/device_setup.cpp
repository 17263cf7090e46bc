#include "brimlet/device_setup.h"

#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "brimlet/interrupt.h"
#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/plist.h"
#include "host/device_paths.h"
#include "host/extension_loader.h"
#include "host/host_names.h"
#include "startup/settings.h"

#ifndef BRIMLET_MODULE_PATH
// Built without a path, prepareDevice gets as far as installBrimlet, which refuses the empty text
// with ENOENT.
#define BRIMLET_MODULE_PATH ""
#endif

namespace brimlet {

namespace fs = std::filesystem;

namespace {

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a closing NUL and needs room for it: 8 bytes take 17 characters,
    // and pop_back leaves the 16 digits.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

using foundation::Failure;
using foundation::NSArray;
using foundation::NSDictionary;
using foundation::Result;

// Writes a property list at a device path below the root in force.
Result<void> writePropertyList(const std::string& devicePath, const objc::Value& value, unsigned mode) {
    auto real = foundation::Device::realPath(devicePath);
    if (!real) return Failure{"cannot write " + devicePath, "the path leads outside the device root", EACCES};
    auto xml = foundation::writeXMLPropertyList(value);
    if (!xml) return Failure{"cannot encode " + devicePath, xml.error().message(), EINVAL};
    return host::writeFile(*real, *xml, mode);
}

}  // namespace

std::string makeTemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return makeFolderRemovedOnInterrupt(((ec ? fs::path("/tmp") : tmp) / (prefix + "XXXXXX")).string());
}

std::string makeTemporaryDeviceRoot() { return makeTemporaryFolder("brimlet-device-"); }

void removeDeviceRoot(const std::string& root) {
    if (root.find("brimlet-device-") == std::string::npos) return;  // only roots we made
    std::error_code ec;
    fs::remove_all(root, ec);
    forgetOnInterrupt(root);
}

Result<void> writeStartupSettings(const std::string& root, const CloudSettings* cloud) {
    if (sodium_init() < 0) return Failure{"cannot start the random source", {}, 0};
    foundation::Device::setRoot(root);
    auto names = NSArray::create();
    for (const char* name : host::kHostNames) names->addObject(std::string(name));
    auto clients = NSArray::create();
    for (int i = 0; i < bl::kServiceCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        std::string id = cloud ? cloud->clients[at].clientID : randomHex(8);
        std::string secret = cloud ? cloud->clients[at].clientSecret : randomHex(16);
        clients->addObject(NSDictionary::create({{"clientID", id}, {"clientSecret", secret}}));
    }
    auto settings = NSDictionary::create({{"hostNames", names}, {"clients", clients}});
    if (cloud) {
        NSDictionary::Map hosts;
        for (const auto& [role, url] : cloud->hosts) hosts[role] = url;
        settings->setObjectForKey(NSDictionary::create(std::move(hosts)), "hosts");
    }
    return writePropertyList(bl::kStartupSettingsPath, settings, 0600);
}

Result<void> installBrimlet(const std::string& root, const std::string& modulePath) {
    std::error_code ec;
    if (modulePath.empty() || !fs::is_regular_file(modulePath, ec))
        return Failure{"Brimlet library not found at '" + modulePath + "'", {}, ENOENT};
    foundation::Device::setRoot(root);
    auto folder = foundation::Device::realPath(host::kExtensionFolder);
    if (!folder) return Failure{"cannot place Brimlet", "the extension folder leads outside the device root", EACCES};
    fs::create_directories(*folder, ec);
    if (ec) return Failure{"cannot create " + *folder, ec.message(), ec.value()};
    fs::path lib = fs::path(*folder) / "Brimlet.dylib";
    // create_symlink fails when the name is taken, so a link from an earlier install goes first;
    // removing an absent one is no error.
    fs::remove(lib, ec);
    // A relative target would be looked up from the extension folder and not from the working
    // directory, so the link is given an absolute path.
    fs::create_symlink(fs::absolute(modulePath), lib, ec);
    if (ec) return Failure{"cannot place " + lib.string(), ec.message(), ec.value()};
    auto bundles = NSArray::create({std::string(host::kBundleIdentifier)});
    auto filter = NSDictionary::create({{"Filter", NSDictionary::create({{"Bundles", bundles}})}});
    return writePropertyList(std::string(host::kExtensionFolder) + "/Brimlet.plist", filter, 0644);
}

Result<void> prepareDevice(const std::string& root, const CloudSettings* cloud) {
    FOUNDATION_TRY(foundation::Device::populate(root));
    FOUNDATION_TRY(writeStartupSettings(root, cloud));
    return installBrimlet(root, BRIMLET_MODULE_PATH);
}

}  // namespace brimlet
