#include "host/launcher.h"

#include <filesystem>

#include "foundation/bundle.h"
#include "foundation/device.h"
#include "host/bundle_installer.h"
#include "host/device_paths.h"
#include "host/host_classes.h"
#include "host/host_names.h"
#include "host/mail_application.h"
#include "platform.h"
#include "uikit/uikit_register.h"
#include "uikit/views/ui_window.h"

namespace host {

namespace {
LaunchOptions& current() {
    static LaunchOptions o;
    return o;
}
bool& done() {
    static bool d = false;
    return d;
}
}  // namespace

const LaunchOptions& launchOptions() { return current(); }
bool launched() { return done(); }

foundation::Result<std::vector<ExtensionLoad>> launch(const LaunchOptions& options) {
    if (done()) return foundation::Failure{"the host is already running in this process"};
    done() = true;
    current() = options;
    if (!options.deviceRoot.empty()) setDeviceRoot(options.deviceRoot);

    // The folders every device has, whatever was copied into the root.
    for (const char* folder : {"/var/mobile/Documents", "/var/mobile/Library/Preferences", "/var/mobile/Library/Caches",
                               "/var/mobile/Media"}) {
        std::error_code ec;
        if (auto real = foundation::Device::realPath(folder)) std::filesystem::create_directories(*real, ec);
    }
    platform::initialize();
    foundation::setPreferredLanguage(options.language);
    uikit::Screen::configure(options.pad ? uikit::UIUserInterfaceIdiomPad : uikit::UIUserInterfaceIdiomPhone);
    // The activity classes exist only on systems that have them.
    if (options.withActivity) uikit::registerActivityClasses();
    FOUNDATION_TRY(installHostBundle());
    registerHostClasses(options.withoutClass);
    auto extensions = loadExtensions(FOUNDATION_TRY(foundation::Device::realPath(kExtensionFolder)), kBundleIdentifier);
    MailApplication::shared().start();
    return extensions;
}

}  // namespace host
