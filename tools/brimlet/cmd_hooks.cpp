#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdHooks(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'hooks' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
