#pragma once
// The image picker's camera screen: a preview, a shutter button, a mode
// switch between photo and video when the picker offers both, and Cancel.
// A photo is a generated picture handed over as a decoded image; a video
// is a new file under the camera folder handed over by its file URL. In
// video mode the first shutter tap starts recording and the second stops it.
#include <string>

#include "foundation/collections.h"
#include "foundation/result.h"
#include "uikit/controllers/ui_view_controller.h"
#include "uikit/controls/ui_control.h"

namespace uikit {

class UIImagePickerController;

class PickerCameraScreen : public UIViewController {
public:
    static constexpr const char* kCameraFolder = "/var/mobile/Media/Camera";
    static constexpr const char* kShutterTitle = "Shutter";
    static constexpr const char* kStopTitle = "Stop";
    static constexpr const char* kPhotoModeTitle = "Photo";
    static constexpr const char* kVideoModeTitle = "Video";

    void loadView() override;
    void viewWillAppear(bool animated) override;

    void shutterPressed(const Value& sender);
    void photoModePressed(const Value& sender);
    void videoModePressed(const Value& sender);
    void cancelPressed(const Value& sender);

    // Shows the mode switch for the picker's media types.
    void refreshControls();
    UIImagePickerController* picker() const;
    bool videoMode() const { return video_; }
    bool isRecording() const { return recording_; }
    UIButton* shutterButton() const { return shutter_.get(); }
    UIButton* photoModeButton() const { return photoMode_.get(); }
    UIButton* videoModeButton() const { return videoMode_.get(); }

    // The record of a new photo: the decoded image and its media type.
    static Ref<foundation::NSDictionary> takePhoto();
    // Writes a new video file and answers its record.
    static foundation::Result<Ref<foundation::NSDictionary>> saveVideo(double seconds);

private:
    void setVideoMode(bool video);
    Ref<UIButton> shutter_, photoMode_, videoMode_, cancel_;
    bool video_ = false;
    bool recording_ = false;
    double recordingStarted_ = 0;
};

void registerCameraScreenClass();

}  // namespace uikit
