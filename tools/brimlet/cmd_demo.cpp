#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdDemo(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'demo' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
