// mailsim: the mail application stand-in, started as the device starts it.
#include <cstdio>
#include <string>
#include <vector>

#include "host/launcher.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args)
        if (a == "-h" || a == "--help") {
            std::printf(
                "usage: mailsim [--device phone|pad] [--system with-activity|without-activity]\n"
                "               [--lang CODE] [--device-root DIR] [--without-class NAME]\n");
            return 0;
        }
    host::LaunchOptions options;
    if (auto parsed = host::parseLaunchOptions(args, options); !parsed) {
        std::fprintf(stderr, "mailsim: %s\n", parsed.error().message().c_str());
        return 2;
    }
    auto extensions = host::launch(options);
    if (!extensions) {
        std::fprintf(stderr, "mailsim: %s\n", extensions.error().message().c_str());
        return 1;
    }
    for (const auto& e : *extensions)
        std::printf("mailsim: extension %s %s%s\n", e.name.c_str(),
                    e.loaded ? "loaded" : "not loaded: ", e.loaded ? "" : e.error.c_str());
    return 0;
}
