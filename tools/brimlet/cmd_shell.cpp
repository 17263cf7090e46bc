#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdShell(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'shell' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
