#include "common/startup_handles.h"

namespace bl {

namespace {
StartupHandles& handles() {
    static StartupHandles h;
    return h;
}
}  // namespace

const StartupHandles& startupHandles() { return handles(); }

void setStartupHandles(const StartupHandles& h) { handles() = h; }

}  // namespace bl
