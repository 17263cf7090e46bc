/*
 * Fills the runtime with the toolkit's core classes, one registration function per group, and then
 * gives foundation a presenter that turns its errors into alerts.
 */
#include "uikit/uikit_register.h"

#include "foundation/error.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/gestures/ui_touch.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/bars/ui_bars.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/controls/ui_control.h"
#include "uikit/controls/ui_search_bar.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/tables/ui_table_view.h"
#include "uikit/views/ui_window.h"

namespace uikit {

void registerCoreClasses() {
    // The initialiser of a static local runs once, even with several threads calling, so later
    // calls neither register again nor replace the presenter.
    static const bool done = [] {
        // UIView names UIResponder as its superclass, so the responder goes in before the view.
        registerResponderClass();
        registerViewClass();
        registerWindowClasses();
        registerControlClasses();
        registerSearchBarClass();
        registerGestureClasses();
        registerBarItemClasses();
        registerBarClasses();
        registerViewControllerClass();
        registerNavigationControllerClass();
        registerPopoverClass();
        registerTableClasses();
        registerAlertClasses();
        registerTouchClass();
        // Errors that ask to be shown become alerts the user (or a script) answers.
        foundation::setAlertPresenter([](const std::string& title, const std::string& message) {
            UIAlertView::create(title, message, objc::Value(), "OK")->show();
        });
        return true;
    }();
    (void)done;
}

}  // namespace uikit
