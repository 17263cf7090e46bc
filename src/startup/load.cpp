// The library's one entry point: its load-time initialiser, run when the
// host's extension loader opens the library.
#include "startup/startup.h"

namespace {

__attribute__((constructor)) void brimletLoad() { bl::start(); }

}  // namespace
