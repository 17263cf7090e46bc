#include "host/mail_orientation.h"

#include "uikit/views/ui_window.h"

namespace host {

bool mailScreenAllowsOrientation(long orientation) {
    return uikit::isPad() || orientation != uikit::UIInterfaceOrientationPortraitUpsideDown;
}

}  // namespace host
