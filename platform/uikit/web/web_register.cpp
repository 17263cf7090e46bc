#include "uikit/uikit_register.h"
#include "uikit/web/ui_web_view.h"

namespace uikit {

// The web view and its scroll view.
void registerWebClasses() {
    static const bool done = [] {
        registerWebViewClasses();
        return true;
    }();
    (void)done;
}

}  // namespace uikit
