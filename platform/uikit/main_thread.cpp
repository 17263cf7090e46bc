/*
 * In debug builds, names the operation on stderr and aborts when called off the run loop's main
 * thread.
 */
#include "uikit/main_thread.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/run_loop.h"

namespace uikit {

#ifndef NDEBUG
void assertMainThread(const char* operation) {
    if (foundation::RunLoop::main().isMainThread()) return;
    std::fprintf(stderr, "%s called off the main thread\n", operation);
    std::abort();
}
#endif

}  // namespace uikit
