#include "startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "startup/hook_table.h"

namespace bl {

std::string deviceRealPath(const std::string& devicePath) {
    const char* root = std::getenv("BRIMLET_DEVICE_ROOT");
    std::string base = root && *root ? root : ".";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return devicePath.empty() || devicePath[0] != '/' ? base + "/" + devicePath : base + devicePath;
}

void applyCloudSettings(const StartupSettings& settings) {
    // The cloud service table takes these once it is part of the library:
    //   bl::setClients(...) from settings.clients,
    //   bl::setServiceHosts(settings.hosts).
    // Until then the settings stay readable through startupSettings().
    (void)settings;
}

bool start() {
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string why;
        auto settings = readStartupSettings(deviceRealPath(kStartupSettingsPath), &why);
        if (!settings) {
            std::fprintf(stderr, "Brimlet: %s; nothing installed\n", why.c_str());
            return;
        }
        installHooks(*settings);
        installed = true;
    });
    return installed;
}

}  // namespace bl
