#pragma once
// The orientations the mail application's own screens turn to: any on an
// iPad, any but upside down on a phone.
#include "uikit/uikit_types.h"

namespace host {

bool mailScreenAllowsOrientation(long orientation);

}  // namespace host
