#pragma once
// Acting as the user in the image pickers: picking library items by number
// and taking photos and videos with the camera.
//   pick photos 3,1,2      take photo      take video
#include <vector>

#include "automation/automation.h"

namespace uikit {
class PickerLibraryScreen;
class PickerCameraScreen;
}  // namespace uikit

namespace automation {

// The picker screens on screen, or none.
uikit::PickerLibraryScreen* shownLibraryScreen();
uikit::PickerCameraScreen* shownCameraScreen();

// Taps the items in that order, then Done when the picker takes several.
foundation::Result<void> pickPhotos(const std::vector<long>& numbers);
foundation::Result<void> takePhoto();
// Starts and stops a recording.
foundation::Result<void> takeVideo();

// Registers the script verbs and the "shutter" finder; idempotent.
void registerPickerVerbs();

}  // namespace automation
