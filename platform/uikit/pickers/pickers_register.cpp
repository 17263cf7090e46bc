#include "uikit/automation/picker_verbs.h"
#include "uikit/pickers/ui_image_picker_controller.h"

namespace uikit {

// The image picker, its screens and its script verbs; idempotent.
void registerPickerClasses() {
    static const bool done = [] {
        registerImagePickerClass();
        automation::registerPickerVerbs();
        return true;
    }();
    (void)done;
}

}  // namespace uikit
