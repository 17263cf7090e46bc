#include "uikit/automation/web_verbs.h"
#include "uikit/web/ui_web_view.h"

namespace uikit {

// The web view, its scroll view and the automation verbs for web pages.
void registerWebClasses() {
    static const bool done = [] {
        registerWebViewClasses();
        automation::registerWebVerbs();
        return true;
    }();
    (void)done;
}

}  // namespace uikit
