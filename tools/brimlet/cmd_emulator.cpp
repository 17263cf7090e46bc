/*
 * Runs the cloud emulator in the foreground over a folder until SIGINT or SIGTERM arrives.
 * Arguments are checked first, and a wrong one ends the command with 2. Then the two signals are
 * blocked, test certificates are made if TLS is asked for, the server is started, and its settings
 * are written and printed. The calling thread then sleeps in sigwait, and on waking it stops the
 * server and removes the certificate folder.
 */
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "brimlet/commands.h"
#include "cloudemu/emulator.h"
#include "foundation/plist.h"

namespace brimlet {

namespace {

int usageError(const char* what) {
    std::fprintf(
        stderr, "brimlet emulator: %s\nusage: brimlet emulator --root DIR [--port N] [--tls] [--write-settings FILE]\n",
        what);
    return 2;
}

}  // namespace

int cmdEmulator(const ArgList& args) {
    cloudemu::Options options;
    int port = 0;
    bool tls = false;
    std::string settingsFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given last without its value fails this test and ends up in the final branch
        // as an unknown argument.
        if (a == "--root" && i + 1 < args.size()) {
            options.root = args[++i];
        } else if (a == "--port" && i + 1 < args.size()) {
            char* end = nullptr;
            long p = std::strtol(args[++i].c_str(), &end, 10);
            // *end catches text after the digits: "80a" stops at the a and is refused. A number
            // too large for long comes back as LONG_MAX, so the range test refuses it too.
            if (!end || *end || p < 0 || p > 65535) return usageError("the port must be a number from 0 to 65535");
            port = static_cast<int>(p);
        } else if (a == "--tls") {
            tls = true;
        } else if (a == "--write-settings" && i + 1 < args.size()) {
            settingsFile = args[++i];
        } else {
            return usageError(("unknown argument '" + a + "'").c_str());
        }
    }
    if (options.root.empty()) return usageError("--root is required");
    std::error_code ec;
    // With an error code, a path that is missing or cannot be examined gives false instead of an
    // exception.
    if (!std::filesystem::is_directory(options.root, ec)) return usageError("the root is not a folder");

    // Wait for the interrupt on this thread; the server threads never see it.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // A new thread inherits its maker's mask, so this must come before the server starts. sigwait
    // needs the signals blocked as well: otherwise Ctrl-C would end the process at once and skip
    // the cleanup.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    cloudemu::Emulator emulator(options);
    cloudemu::TestCertificates certs;
    std::string certDir;
    if (tls) {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/brimlet-emulator-XXXXXX";
        if (!mkdtemp(pattern)) return usageError("cannot make a folder for the certificates");
        certDir = pattern;
        auto made = cloudemu::makeTestCertificates(certDir);
        if (!made) {
            std::fprintf(stderr, "brimlet emulator: %s\n", made.error().message().c_str());
            return 1;
        }
        certs = *made;
    }
    // Without --tls both paths are empty; the null pointer passed below is what asks for plain
    // serving.
    cloudemu::TLSFiles files{certs.certFile, certs.keyFile};
    if (auto started = emulator.start(port, tls ? &files : nullptr); !started) {
        std::fprintf(stderr, "brimlet emulator: %s\n", started.error().why.c_str());
        return 1;
    }
    if (!settingsFile.empty()) {
        // It holds the client secrets: its owner's alone.
        auto written = foundation::writeFileAtomically(settingsFile, emulator.settingsPropertyList(), 0600);
        if (!written) {
            std::fprintf(stderr, "brimlet emulator: cannot write %s: %s\n", settingsFile.c_str(),
                         written.error().message().c_str());
            // The server is already running here, so it is stopped before the certificate folder
            // goes.
            emulator.stop();
            if (!certDir.empty()) std::filesystem::remove_all(certDir, ec);
            return 1;
        }
    }
    std::printf("%s", emulator.describeSettings().c_str());
    if (!settingsFile.empty()) std::printf("Settings for --cloud-settings written to %s\n", settingsFile.c_str());
    if (tls) std::printf("Trust this certificate authority: BRIMLET_CA_FILE=%s\n", certs.caFile.c_str());
    std::printf("Serving until interrupted (Ctrl-C).\n");
    // Into a pipe or file stdout is fully buffered, and the wait below would hold these lines back
    // until the end.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    emulator.stop();
    if (!certDir.empty()) std::filesystem::remove_all(certDir, ec);
    std::printf("Stopped.\n");
    return 0;
}

}  // namespace brimlet
