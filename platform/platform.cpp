#include "platform.h"

#include <mutex>

#include "automation/register.h"
#include "finder/register.h"
#include "foundation/register.h"
#include "objc/nsobject.h"
#include "uikit/uikit_register.h"
#include "webkit/register.h"

namespace platform {

// Each layer registers its classes, lowest first; acting as the user comes
// last, on top of them all.
void initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        objc::registerRootClass();
        foundation::registerClasses();
        uikit::registerClasses();
        webkit::registerClasses();
        finder::registerClasses();
        automation::registerVerbs();
    });
}

}  // namespace platform
