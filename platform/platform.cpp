#include "platform.h"

#include <mutex>

#include "objc/nsobject.h"

// Each subsystem registers its classes; the order follows the layering.
namespace foundation { void registerClasses(); }
namespace uikit { void registerClasses(); }
namespace webkit { void registerClasses(); }
namespace finder { void registerClasses(); }

namespace platform {

void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        objc::registerRootClass();
        foundation::registerClasses();
        uikit::registerClasses();
        webkit::registerClasses();
        finder::registerClasses();
    });
}

}  // namespace platform
