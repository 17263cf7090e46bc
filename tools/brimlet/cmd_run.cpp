#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdRun(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'run' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
