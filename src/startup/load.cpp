// The library's one entry point: its load-time initialiser, run when the
// host's extension loader opens the library. It is also the one symbol the
// module exports (see module.map).
#include "startup/startup.h"

extern "C" __attribute__((constructor, visibility("default"))) void brimletLoad() { bl::start(); }
