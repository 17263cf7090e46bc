#include "brimlet/device_setup.h"

#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <filesystem>

#include "cloudemu/emulator.h"
#include "foundation/device.h"
#include "host/device_paths.h"
#include "host/extension_loader.h"
#include "host/host_names.h"

#ifndef BRIMLET_MODULE_PATH
#define BRIMLET_MODULE_PATH ""
#endif

namespace brimlet {

namespace fs = std::filesystem;

namespace {

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

}  // namespace

std::string makeTemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    std::string templ = ((ec ? fs::path("/tmp") : tmp) / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(templ.data())) return {};
    return templ;
}

std::string makeTemporaryDeviceRoot() { return makeTemporaryFolder("brimlet-device-"); }

void removeDeviceRoot(const std::string& root) {
    if (root.find("brimlet-device-") == std::string::npos) return;  // only roots we made
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::string writeStartupSettings(const std::string& root, const cloudemu::Emulator* cloud) {
    if (sodium_init() < 0) return "cannot start the random source";
    std::string xml = kHeader;
    xml += "<dict>\n\t<key>hostNames</key>\n\t<array>\n";
    for (const char* name : host::kHostNames) xml += "\t\t<string>" + xmlEscape(name) + "</string>\n";
    xml += "\t</array>\n\t<key>clients</key>\n\t<array>\n";
    for (int i = 0; i < 4; ++i) {
        std::string id = cloud ? cloud->client(i).id : randomHex(8);
        std::string secret = cloud ? cloud->client(i).secret : randomHex(16);
        xml += "\t\t<dict>\n\t\t\t<key>clientID</key>\n\t\t\t<string>" + xmlEscape(id) +
               "</string>\n\t\t\t<key>clientSecret</key>\n\t\t\t<string>" + xmlEscape(secret) +
               "</string>\n\t\t</dict>\n";
    }
    xml += "\t</array>\n";
    if (cloud) {
        xml += "\t<key>hosts</key>\n\t<dict>\n";
        for (const auto& [role, url] : cloud->hostSettings())
            xml += "\t\t<key>" + xmlEscape(role) + "</key>\n\t\t<string>" + xmlEscape(url) + "</string>\n";
        xml += "\t</dict>\n";
    }
    xml += "</dict>\n</plist>\n";
    std::string path = root + "/var/mobile/Library/Preferences/com.quorvane.brimlet.startup.plist";
    if (!host::writeFile(path, xml, 0600)) return "cannot write " + path;
    return {};
}

std::string installBrimlet(const std::string& root, const std::string& modulePath) {
    std::error_code ec;
    if (modulePath.empty() || !fs::is_regular_file(modulePath, ec)) return "Brimlet library not found at '" + modulePath + "'";
    fs::path folder = fs::path(root + host::kExtensionFolder);
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    fs::path lib = folder / "Brimlet.dylib";
    fs::remove(lib, ec);
    fs::create_symlink(fs::absolute(modulePath), lib, ec);
    if (ec) return "cannot place " + lib.string() + ": " + ec.message();
    std::string filter = std::string(kHeader) + "<dict>\n\t<key>Filter</key>\n\t<dict>\n\t\t<key>Bundles</key>\n\t\t<array>\n"
                         "\t\t\t<string>" + host::kBundleIdentifier + "</string>\n\t\t</array>\n\t</dict>\n</dict>\n</plist>\n";
    if (!host::writeFile((folder / "Brimlet.plist").string(), filter)) return "cannot write the library's filter";
    return {};
}

std::string prepareDevice(const std::string& root, const cloudemu::Emulator* cloud) {
    if (std::string err = foundation::Device::populate(root); !err.empty()) return err;
    if (std::string err = writeStartupSettings(root, cloud); !err.empty()) return err;
    return installBrimlet(root, BRIMLET_MODULE_PATH);
}

}  // namespace brimlet
