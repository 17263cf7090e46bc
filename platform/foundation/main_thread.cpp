/*
 * Stops a debug build when main-thread work is attempted elsewhere, naming the operation on stderr
 * before aborting.
 */
#include "foundation/main_thread.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/run_loop.h"

namespace foundation {

#ifndef NDEBUG
void assertMainThread(const char* operation) {
    if (RunLoop::main().isMainThread()) return;
    std::fprintf(stderr, "%s called off the main thread\n", operation);
    std::abort();
}
#endif

}  // namespace foundation
