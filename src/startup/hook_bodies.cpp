#include "startup/hook_table.h"

namespace bl {

// Each subsystem that gives rows of the hook table their bodies adds its
// registration call here.
void registerHookBodies() {}

}  // namespace bl
