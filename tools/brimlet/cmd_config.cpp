#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdConfig(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'config' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
