/*
 * Shows a mock camera inside the image picker and turns shutter taps into media records. loadView
 * builds the buttons, whose taps arrive through the selectors registered at the end; each handler
 * finds the picker through the navigation controller. Photos are drawn with cairo and handed over
 * at once, while a video is timed between two taps and then written to a new file. The flags
 * video_ and recording_ steer all of this, and setVideoMode brings the buttons in line with them.
 */
#include "uikit/pickers/camera_screen.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/run_loop.h"
#include "foundation/url.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/views/ui_window.h"
#include "uikit/pickers/photo_library.h"
#include "uikit/pickers/ui_image_picker_controller.h"

namespace uikit {

namespace {

// In points. The 72 point shutter sits 12 from the bar's top, which leaves 12 below it: 12 + 72 +
// 12 = 96.
constexpr double kBarHeight = 96;

// The action reaches the target by selector name, so it must be one of the names registered in
// registerCameraScreenClass.
Ref<UIButton> makeButton(UIViewController* target, const char* title, const char* action, CGRect frame,
                         unsigned long autoresizing) {
    auto b = UIButton::create(frame, UIButtonTypeRoundedRect);
    b->setTitleForState(title, UIControlStateNormal);
    b->addTargetActionForControlEvents(Value(static_cast<objc::Object*>(target)), objc::sel_registerName(action),
                                       UIControlEventTouchUpInside);
    b->setAutoresizingMask(autoresizing);
    return b;
}

// Each shot differs a little, as real ones do.
int nextShot() {
    static int shots = 0;
    return ++shots;
}

// Writes a new file named after the first free number, never replacing one,
// and answers its name.
foundation::Result<std::string> writeNewFile(const std::string& folderReal, const std::string& bytes) {
    using foundation::Failure;
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "VID_%04d.MOV", n);
        std::string real = folderReal + "/" + name;
        // O_EXCL makes the test for an existing file and its creation one step, so a file that
        // appears meanwhile is not overwritten. With 0001 and 0003 taken, the loop stops at
        // VID_0002.MOV. Errors other than EEXIST end the search, since another number would not
        // help.
        int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Failure::fromErrno(std::string("cannot create ") + name, errno);
        }
        bool ok = foundation::writeAll(fd, bytes).ok();
        if (::close(fd) != 0) ok = false;
        // Removing the partial file leaves no broken movie behind and frees its number.
        if (!ok) {
            ::unlink(real.c_str());
            return Failure{std::string("cannot write ") + name};
        }
        return std::string(name);
    }
    return foundation::Failure{"the camera folder is full"};
}

}  // namespace

// Null when the screen is in no navigation controller or in one that is not an image picker, so
// callers have to check.
UIImagePickerController* PickerCameraScreen::picker() const {
    return dynamic_cast<UIImagePickerController*>(navigationController());
}

// The four buttons must exist before refreshControls runs at the end, since it uses them without a
// null check once the view is loaded. The resizing masks let the preview take up extra height
// while the bar stays at the bottom.
void PickerCameraScreen::loadView() {
    CGRect f = Screen::applicationFrame();
    double w = f.size.width, h = f.size.height;
    auto root = UIView::create(f);
    root->setBackgroundColor(UIColor::blackColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto preview = UIView::create({{0, 0}, {w, h - kBarHeight}});
    preview->setBackgroundColor(UIColor::darkGrayColor());
    preview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(preview);
    auto bar = UIView::create({{0, h - kBarHeight}, {w, kBarHeight}});
    bar->setBackgroundColor(UIColor::blackColor());
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(bar);
    cancel_ = makeButton(this, "Cancel", "cancelPressed:", {{8, 28}, {72, 40}}, UIViewAutoresizingFlexibleRightMargin);
    // Centred by subtracting half its width: in a 320 point wide frame it starts at 124 and ends
    // at 196.
    shutter_ = makeButton(this, kShutterTitle, "shutterPressed:", {{w / 2 - 36, 12}, {72, 72}},
                          UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    photoMode_ = makeButton(this, kPhotoModeTitle, "photoModePressed:", {{w - 80, 8}, {72, 36}},
                            UIViewAutoresizingFlexibleLeftMargin);
    videoMode_ = makeButton(this, kVideoModeTitle, "videoModePressed:", {{w - 80, 52}, {72, 36}},
                            UIViewAutoresizingFlexibleLeftMargin);
    bar->addSubview(cancel_);
    bar->addSubview(shutter_);
    bar->addSubview(photoMode_);
    bar->addSubview(videoMode_);
    setView(root);
    refreshControls();
}

void PickerCameraScreen::viewWillAppear(bool) { refreshControls(); }

// Does nothing while recording, so the mode cannot change under a running video. Without a picker,
// photos alone are assumed. If the current mode is not offered it moves to the other: a picker for
// movies only hides both mode buttons and turns video_ from false to true.
void PickerCameraScreen::refreshControls() {
    if (!isViewLoaded() || recording_) return;
    UIImagePickerController* p = picker();
    bool photos = !p || p->allowsMediaType(foundation::kUTTypeImage);
    bool videos = p && p->allowsMediaType(foundation::kUTTypeMovie);
    bool both = photos && videos;
    photoMode_->setHidden(!both);
    videoMode_->setHidden(!both);
    if (video_ && !videos) video_ = false;
    if (!video_ && !photos) video_ = true;
    setVideoMode(video_);
}

// Also sets the shutter's title from recording_, so callers must change that flag before calling
// this.
void PickerCameraScreen::setVideoMode(bool video) {
    video_ = video;
    photoMode_->setSelected(!video);
    videoMode_->setSelected(video);
    shutter_->setTitleForState(recording_ ? kStopTitle : kShutterTitle, UIControlStateNormal);
}

void PickerCameraScreen::photoModePressed(const Value&) {
    if (recording_ || (picker() && !picker()->allowsMediaType(foundation::kUTTypeImage))) return;
    setVideoMode(false);
}

void PickerCameraScreen::videoModePressed(const Value&) {
    if (recording_ || !picker() || !picker()->allowsMediaType(foundation::kUTTypeMovie)) return;
    setVideoMode(true);
}

void PickerCameraScreen::cancelPressed(const Value&) {
    // Finishing or cancelling may dismiss the picker and drop the last outside reference to this
    // screen; this one keeps it alive until the handler returns.
    Ref<PickerCameraScreen> keep(this);
    // A running recording is simply dropped. Nothing has to be deleted, as the file is not written
    // until the shutter stops the recording.
    recording_ = false;
    setVideoMode(video_);
    if (UIImagePickerController* p = picker()) p->cancelPicking();
}

// In photo mode one tap finishes the picking. In video mode the first tap stores the start time
// and the second saves the elapsed seconds: started at 100.0 and stopped at 102.5, the video is
// noted as 2.5 s.
void PickerCameraScreen::shutterPressed(const Value&) {
    Ref<PickerCameraScreen> keep(this);
    UIImagePickerController* p = picker();
    if (!p) return;
    auto& loop = foundation::RunLoop::main();
    if (!video_) {
        p->finishPicking({takePhoto()});
        return;
    }
    if (!recording_) {
        recording_ = true;
        recordingStarted_ = loop.now();
        setVideoMode(true);
        return;
    }
    // Cleared before saving, so that after a failed save the screen is ready to record again.
    recording_ = false;
    setVideoMode(true);
    auto record = saveVideo(loop.now() - recordingStarted_);
    if (!record) {
        UIAlertView::create("Cannot Save Video", record.error().message(), Value(), "OK")->show();
        return;
    }
    p->finishPicking({*record});
}

Ref<foundation::NSDictionary> PickerCameraScreen::takePhoto() {
    int shot = nextShot();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 480);
    cairo_t* cr = cairo_create(s);
    // Wrapping steps of 0.37 into 0..1 sets neighbouring shots well apart: shots 1, 2 and 3 get
    // 0.37, 0.74 and 0.11. The stops below then keep red within 0.2..0.8 and blue within 0.3..0.9.
    double hue = std::fmod(shot * 0.37, 1.0);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 480);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.2 + 0.6 * hue, 0.4, 0.9 - 0.6 * hue);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.95, 0.95, 0.9);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 0.25, 0.45, 0.2);
    cairo_rectangle(cr, 0, 340, 640, 140);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.8, 0.2);
    // The disc moves 40 pixels per shot and starts over every ten, with its centre between 120 and
    // 480, so it stays inside the picture.
    cairo_arc(cr, 120 + 40 * (shot % 10), 110, 50, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    auto rec = foundation::NSDictionary::create();
    rec->setObjectForKey(Value(foundation::kUTTypeImage), UIImagePickerControllerMediaType);
    // fromSurface takes over the surface's reference, so it is not destroyed here.
    rec->setObjectForKey(Value(UIImage::fromSurface(s)), UIImagePickerControllerOriginalImage);
    return rec;
}

// The leading box contains zero bytes, so its length of 20 is passed explicitly; otherwise the
// string would end at the first zero. Its literal is split after \x14 because the f of "ftyp"
// would be read as another hex digit.
foundation::Result<Ref<foundation::NSDictionary>> PickerCameraScreen::saveVideo(double seconds) {
    using foundation::Failure;
    auto folder = foundation::Device::realPath(kCameraFolder);
    if (!folder) return Failure{std::string("the camera folder ") + kCameraFolder + " is not on the device"};
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return Failure{"cannot create the camera folder", ec.message(), ec.value()};
    // A movie file's leading box, then what was recorded.
    std::string bytes(
        "\0\0\0\x14"
        "ftypqt  \0\0\x02\0qt  ",
        20);
    char note[64];
    std::snprintf(note, sizeof note, "recorded %.1f s", seconds);
    std::string payload = note;
    // The box size counts its own 4 size bytes and the 4 of "mdat". "recorded 2.5 s" has 14
    // characters, so the size is 22, written below with the highest byte first.
    std::uint32_t size = std::uint32_t(payload.size() + 8);
    bytes += char(size >> 24);
    bytes += char(size >> 16);
    bytes += char(size >> 8);
    bytes += char(size);
    bytes += "mdat" + payload;
    const std::string name = FOUNDATION_TRY(writeNewFile(*folder, bytes));
    auto rec = foundation::NSDictionary::create();
    rec->setObjectForKey(Value(foundation::kUTTypeMovie), UIImagePickerControllerMediaType);
    // The URL carries the device path, not the real path used for writing.
    rec->setObjectForKey(Value(foundation::NSURL::fileURLWithPath(std::string(kCameraFolder) + "/" + name)),
                         UIImagePickerControllerMediaURL);
    return rec;
}

void registerCameraScreenClass() {
    using S = PickerCameraScreen;
    objc::ClassBuilder<S>("UIImagePickerCameraScreen", "UIViewController")
        .method<&S::shutterPressed>("shutterPressed:")
        .method<&S::photoModePressed>("photoModePressed:")
        .method<&S::videoModePressed>("videoModePressed:")
        .method<&S::cancelPressed>("cancelPressed:");
}

}  // namespace uikit
