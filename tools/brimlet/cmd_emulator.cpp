#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdEmulator(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'emulator' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
