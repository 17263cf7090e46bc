#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "brimlet/commands.h"

namespace {

// The module of the other commands: beside the executable, as installed,
// or else where the build put it.
void* loadCommands() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<std::size_t>(n));
        beside.resize(beside.rfind('/') + 1);
        beside += "brimlet-commands.so";
        if (void* handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    return ::dlopen(BRIMLET_COMMANDS_PATH, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("brimlet %s\n", BRIMLET_VERSION);
        return 0;
    }
    // A listing needs only the data classes: it starts without loading
    // the device, the host and their libraries.
    if (argc >= 2 && !std::strcmp(argv[1], "listing"))
        return brimlet::cmdListing(brimlet::ArgList(argv + 2, argv + argc));
    void* commands = loadCommands();
    if (!commands) {
        std::fprintf(stderr, "brimlet: cannot load its commands: %s\n", ::dlerror());
        return 2;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(commands, "brimletCommandMain"));
    if (!entry) {
        std::fprintf(stderr, "brimlet: cannot load its commands: %s\n", ::dlerror());
        return 2;
    }
    return entry(argc, argv);
}
