#pragma once
// The toolkit is not thread-safe: view hierarchy changes, presenting,
// layout and drawing belong to the main thread, checked as the run loop's
// own main-thread work is.
#include "foundation/main_thread.h"

namespace uikit {

using foundation::assertMainThread;

}  // namespace uikit
