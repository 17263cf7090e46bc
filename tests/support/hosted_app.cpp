/*
 * Brings up the mail host inside the test process in a fixed order: populate a fresh device,
 * launch the host, install the hooks, switch the clock, start the application. The first failure
 * of populate or launch ends the sequence and its message is returned.
 */
#include "support/hosted_app.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "foundation/device.h"
#include "foundation/run_loop.h"
#include "host/host_names.h"
#include "host/launcher.h"
#include "host/mail_application.h"
#include "startup/hook_table.h"

namespace testing_support {

namespace {

// The launched device, removed when the test program ends (by the process
// that made it: a death test's child leaves through _exit).
std::string& launchedRoot() {
    static std::string root;
    return root;
}
pid_t& launchedBy() {
    static pid_t pid = 0;
    return pid;
}

void removeLaunchedRoot() {
    if (launchedBy() != ::getpid() || launchedRoot().empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(launchedRoot(), ec);
}

}  // namespace

std::string launchHostedApp(const std::string& root, bool withActivity) {
    std::filesystem::remove_all(root);
    // The root is empty only before the first launch, so the handler is registered once. This test
    // also constructs the static string before registration, so the string is destroyed after the
    // handler has used it.
    if (launchedRoot().empty()) std::atexit(removeLaunchedRoot);
    launchedRoot() = root;
    launchedBy() = ::getpid();
    if (auto populated = foundation::Device::populate(root); !populated) return populated.error().message();
    host::LaunchOptions o;
    o.deviceRoot = root;
    o.withActivity = withActivity;
    if (auto launched = host::launch(o); !launched) return launched.error().message();
    bl::StartupSettings s;
    for (int i = 0; i < bl::kHostNameCount; ++i) s.hostNames[i] = host::kHostNames[i];
    for (auto& c : s.clients) c = {"id", "secret"};
    // Hooks go in before start(), so that starting the application already runs with them.
    bl::installHooks(s);
    foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
    host::MailApplication::shared().start();
    return "";
}

}  // namespace testing_support
