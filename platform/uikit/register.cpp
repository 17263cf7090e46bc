/*
 * Runs the four registration steps of the UIKit classes in fixed order.
 */
#include "uikit/graphics/graphics_register.h"
#include "uikit/uikit_register.h"

namespace uikit {

void registerClasses() {
    registerGraphicsClasses();
    registerCoreClasses();
    registerWebClasses();
    registerPickerClasses();
}

}  // namespace uikit
