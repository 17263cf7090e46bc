#include <cstdio>

#include "brimlet/commands.h"

namespace brimlet {

int cmdListing(const ArgList&) {
    std::fprintf(stderr, "brimlet: 'listing' is not available in this build\n");
    return 2;
}

}  // namespace brimlet
