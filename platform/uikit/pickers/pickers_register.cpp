#include "uikit/pickers/ui_image_picker_controller.h"
#include "uikit/uikit_register.h"

namespace uikit {

// The image picker and its screens; idempotent.
void registerPickerClasses() {
    static const bool done = [] {
        registerImagePickerClass();
        return true;
    }();
    (void)done;
}

}  // namespace uikit
