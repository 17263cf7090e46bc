#pragma once
// Where a received message's attachments go from the long press on its
// transfer button. With no cloud account signed in, the device's folders,
// as always; with one or more, a sheet first: the device, or a folder of
// one of the accounts, chosen in the cloud browser made for choosing a
// folder and saved there (save_to_cloud.h).
#include <functional>
#include <string>

#include "objc/runtime.h"

namespace bl {

// Shows the sheet over `anchorView` for the viewer's attachments and gives
// true; false, showing nothing, when no account is signed in. `onDevice`
// opens the device's browser, as the long press does without the sheet.
bool offerSaveDestinations(objc::Object* viewer, objc::Object* anchorView, const std::string& title,
                           std::function<void()> onDevice);

// The sheet's first button.
inline constexpr const char* kOnThisDeviceTitle = "On This Device";

}  // namespace bl
