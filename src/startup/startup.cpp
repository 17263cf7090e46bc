#include "startup/startup.h"

#include <cstdio>
#include <mutex>

#include "cloud/service.h"
#include "startup/hook_table.h"
#include "transfer/link_offer.h"
#include "transfer/send_as_link.h"

namespace bl {

foundation::Result<void> applyCloudSettings(const StartupSettings& settings) {
    std::array<BLCloudClient, kServiceCount> clients;
    for (std::size_t i = 0; i < clients.size() && i < settings.clients.size(); ++i)
        clients[i] = {settings.clients[i].clientID, settings.clients[i].clientSecret};
    if (!settings.hosts.empty()) FOUNDATION_TRY(setServiceHosts(settings.hosts));
    setClients(std::move(clients));
    return {};
}

bool start() {
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        auto settings = readStartupSettings();
        if (!settings) {
            std::fprintf(stderr, "Brimlet: %s; nothing installed\n", settings.error().message().c_str());
            return;
        }
        if (auto applied = applyCloudSettings(*settings); !applied) {
            std::fprintf(stderr, "Brimlet: %s; nothing installed\n", applied.error().message().c_str());
            return;
        }
        setLinkOfferLimit(settings->linkOfferLimit);
        registerSendAsLinkClass();
        installHooks(*settings);
        installed = true;
    });
    return installed;
}

}  // namespace bl
