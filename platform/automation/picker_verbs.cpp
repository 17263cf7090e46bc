/*
 * Drives the photo library and camera pickers by tapping their own views. A script command reaches
 * one of the three actions through the verbs registered at the end; the action finds its screen
 * among the visible views, refuses a wrong picker or request before the first tap, and then taps
 * rows or buttons. Nothing is remembered between calls, so the state of the screen itself decides
 * which taps are needed.
 */
#include "automation/picker_verbs.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "automation/script.h"
#include "automation/verb_args.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/pickers/camera_screen.h"
#include "uikit/pickers/library_screen.h"
#include "uikit/pickers/photo_library.h"
#include "uikit/pickers/ui_image_picker_controller.h"

namespace automation {

using namespace uikit;
using foundation::Failure;
using foundation::Result;

namespace {

// The first visible view whose controller is a Screen decides. The cast gives null for a view with
// no controller or another kind, so both are passed over.
template <class Screen>
Screen* shownScreen() {
    for (UIView* v : visibleViews())
        if (auto* s = dynamic_cast<Screen*>(v->viewController())) return s;
    return nullptr;
}

// Scrolls without animation and lays the table out at once, because a table has cells only for
// rows it shows. The number must exist: pickPhotos checks this beforehand, as an unknown item has
// a negative row.
Result<void> tapRowOf(PickerLibraryScreen* screen, long number) {
    long row = screen->rowOfItem(number);
    UITableView* table = screen->tableView();
    auto path = NSIndexPath::create(row, 0);
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(path.get(), 0, false);
    table->layoutIfNeeded();
    UITableViewCell* cell = table->cellForRowAtIndexPath(path.get());
    if (!cell) return Failure{"item " + std::to_string(number) + " cannot be shown"};
    return tapView(cell);
}

}  // namespace

PickerLibraryScreen* shownLibraryScreen() { return shownScreen<PickerLibraryScreen>(); }
PickerCameraScreen* shownCameraScreen() { return shownScreen<PickerCameraScreen>(); }

Result<void> pickPhotos(const std::vector<long>& numbers) {
    Ref<PickerLibraryScreen> screen(shownLibraryScreen());
    if (!screen) return Failure{"no photo library picker on screen"};
    UIImagePickerController* picker = screen->picker();
    if (!picker) return Failure{"the photo library screen belongs to no picker"};
    if (numbers.empty()) return Failure{"no item numbers given"};
    // The whole list is checked before any tap, so a bad number leaves the marks alone. A repeat
    // is refused because a second tap takes the mark off again: 3,1,3 would leave only 1.
    std::set<long> seen;
    for (long n : numbers) {
        if (screen->rowOfItem(n) < 0) return Failure{"no item " + std::to_string(n) + " in the photo library"};
        if (!seen.insert(n).second) return Failure{"item " + std::to_string(n) + " is named twice"};
    }
    if (!picker->allowsMultipleSelection()) {
        if (numbers.size() > 1) return Failure{"this picker takes one item at a time"};
        return tapRowOf(screen.get(), numbers.front());
    }
    // Start from no marks, so the order is the one asked for.
    std::vector<long> marked = screen->selection();
    // Tapping a marked row unmarks it. With 2 and 5 marked and 5,2 asked for, the taps are 2, 5,
    // then 5, 2. The loop runs over a copy, since each tap changes the selection.
    for (long n : marked) FOUNDATION_TRY(tapRowOf(screen.get(), n));
    for (long n : numbers) FOUNDATION_TRY(tapRowOf(screen.get(), n));
    UIView* done = screen->doneItem() ? screen->doneItem()->view() : nullptr;
    if (!done) return Failure{"no Done item on screen"};
    return tapView(done);
}

Result<void> takePhoto() {
    Ref<PickerCameraScreen> camera(shownCameraScreen());
    if (!camera) return Failure{"no camera picker on screen"};
    if (camera->picker() && !camera->picker()->allowsMediaType(foundation::kUTTypeImage))
        return Failure{"this camera picker takes no photos"};
    // The shutter also ends a running recording, as takeVideo relies on, so a photo has to wait
    // until that is over.
    if (camera->isRecording()) return Failure{"the camera is recording a video"};
    if (camera->videoMode()) FOUNDATION_TRY(tapView(camera->photoModeButton()));
    return tapView(camera->shutterButton());
}

Result<void> takeVideo() {
    Ref<PickerCameraScreen> camera(shownCameraScreen());
    if (!camera) return Failure{"no camera picker on screen"};
    if (!camera->picker() || !camera->picker()->allowsMediaType(foundation::kUTTypeMovie))
        return Failure{"this camera picker takes no videos"};
    // One tap on the shutter starts a recording and the next ends it. If one is running already,
    // only the last tap is made and this call just stops it.
    if (!camera->isRecording()) {
        if (!camera->videoMode()) FOUNDATION_TRY(tapView(camera->videoModeButton()));
        FOUNDATION_TRY(tapView(camera->shutterButton()));
    }
    return tapView(camera->shutterButton());
}

void registerPickerVerbs() {
    static const bool done = [] {
        using Args = std::vector<Token>;
        using Ctx = Script::Context;
        Script::registerVerb("pick photos",
                             [](const Args& a, Ctx&) -> Result<void> {
                                 auto numbers = FOUNDATION_TRY(itemNumbers(a));
                                 // pickPhotos refuses an empty list too, but only after looking
                                 // for the picker; here the missing argument is reported whatever
                                 // is on screen.
                                 if (numbers.empty()) return Failure{"missing item numbers"};
                                 return pickPhotos(numbers);
                             },
                             {"N,N,...", "taps those items of the photo library picker in order, then Done"});
        Script::registerVerb("take photo", [](const Args&, Ctx&) { return takePhoto(); },
                             {{}, "takes a photo with the camera picker"});
        Script::registerVerb("take video", [](const Args&, Ctx&) { return takeVideo(); },
                             {{}, "records a video with the camera picker"});
        // The camera is looked up at each use, so the finder can be registered long before a
        // camera is shown.
        registerFinder("shutter", []() -> UIView* {
            auto* camera = shownCameraScreen();
            return camera ? camera->shutterButton() : nullptr;
        });
        return true;
    }();
    (void)done;
}

}  // namespace automation
