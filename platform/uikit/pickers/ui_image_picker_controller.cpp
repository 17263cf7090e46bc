/*
 * Drives the image picker: it keeps the options, shows the screen that fits the source type and
 * passes the outcome to the delegate. Changing the source type replaces the whole navigation
 * stack, while changing media types or multiple selection refreshes the screen on top. The screens
 * report back through finishPicking and cancelPicking, which send the delegate a message if it
 * answers the selector and otherwise close the picker. A delegate that does answer is left to
 * close the picker itself.
 */
#include "uikit/pickers/ui_image_picker_controller.h"

#include <algorithm>
#include <cstdio>

#include "objc/class_builder.h"
#include "uikit/pickers/camera_screen.h"
#include "uikit/pickers/library_screen.h"
#include "uikit/pickers/photo_library.h"
#include "uikit/popover/ui_popover_controller.h"

namespace uikit {

namespace {
// One flag for the whole process, shared by all pickers. It is read when a source type is checked,
// so clearing it does not take away a camera screen that is already showing.
bool& cameraAvailable() {
    static bool available = true;
    return available;
}
const char* const kMultipleSelector = "imagePickerController:didFinishPickingMultipleMediaWithInfo:";
const char* const kSingleSelector = "imagePickerController:didFinishPickingMediaWithInfo:";
const char* const kCancelSelector = "imagePickerControllerDidCancel:";
}  // namespace

// The members have their initial values before the body runs, so the first screen is the photo
// library's, with stills as the allowed type.
UIImagePickerController::UIImagePickerController() : mediaTypes_{foundation::kUTTypeImage} { buildScreen(); }

Ref<UIImagePickerController> UIImagePickerController::create() { return objc::make<UIImagePickerController>(); }

bool UIImagePickerController::isSourceTypeAvailable(long sourceType) {
    if (sourceType == UIImagePickerControllerSourceTypePhotoLibrary) return true;
    if (sourceType == UIImagePickerControllerSourceTypeCamera) return cameraAvailable();
    return false;
}

Value UIImagePickerController::availableMediaTypesForSourceType(long sourceType) {
    if (!isSourceTypeAvailable(sourceType)) return Value();
    return foundation::NSArray::create({Value(foundation::kUTTypeImage), Value(foundation::kUTTypeMovie)});
}

void UIImagePickerController::setCameraAvailable(bool available) { cameraAvailable() = available; }

void UIImagePickerController::setSourceType(long type) {
    if (!isSourceTypeAvailable(type)) {
        std::fprintf(stderr, "uikit: image picker source type %ld is not available\n", type);
        return;
    }
    // Setting the current type again must not rebuild the screen, as that would drop the items the
    // user has marked.
    if (type == sourceType_) return;
    sourceType_ = type;
    buildScreen();
}

// Puts a new screen in place of the whole stack. Marks live in the library screen, so they do not
// survive a change to the camera and back.
void UIImagePickerController::buildScreen() {
    if (sourceType_ == UIImagePickerControllerSourceTypeCamera) {
        setStack({objc::make<PickerCameraScreen>()}, false);
        setNavigationBarHidden(true);
    } else {
        setStack({objc::make<PickerLibraryScreen>()}, false);
        setNavigationBarHidden(false);
    }
}

Value UIImagePickerController::mediaTypes() const {
    std::vector<Value> v(mediaTypes_.begin(), mediaTypes_.end());
    return foundation::NSArray::create(std::move(v));
}

// Keeps the known types in the order given, each once: movie, an unknown type, movie, image
// becomes movie, image. A value that is no array counts as an empty list and leaves the previous
// types in place.
void UIImagePickerController::setMediaTypes(const Value& types) {
    std::vector<std::string> next;
    if (auto* a = types.as<foundation::NSArray>())
        for (auto& v : a->items()) {
            const std::string& t = v.str();
            if ((t == foundation::kUTTypeImage || t == foundation::kUTTypeMovie) &&
                std::find(next.begin(), next.end(), t) == next.end())
                next.push_back(t);
        }
    if (next.empty()) {
        // A picker that offers nothing could never finish.
        std::fprintf(stderr, "uikit: image picker media types hold none it can offer; keeping the previous ones\n");
        return;
    }
    mediaTypes_ = std::move(next);
    // The cast gives null for the other kind of screen, so just the one on top is told. The new
    // types are stored first because the screen asks the picker for them.
    if (auto* screen = dynamic_cast<PickerLibraryScreen*>(topViewController())) screen->reload();
    if (auto* screen = dynamic_cast<PickerCameraScreen*>(topViewController())) screen->refreshControls();
}

bool UIImagePickerController::allowsMediaType(const std::string& type) const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), type) != mediaTypes_.end();
}

void UIImagePickerController::setValueForProperty(const Value& value, const std::string& key) {
    // Erasing on nil means a key set to nil and a key that was never set read the same.
    if (value.isNil()) properties_.erase(key);
    else properties_[key] = value;
}

Value UIImagePickerController::valueForProperty(const std::string& key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? Value() : it->second;
}

// The flag is stored before the reload, since the screen sets its bar from the picker's options.
void UIImagePickerController::setAllowsMultipleSelection(bool on) {
    multiple_ = on;
    if (auto* screen = dynamic_cast<PickerLibraryScreen*>(topViewController())) screen->reload();
}

Value UIImagePickerController::popoverControllerValue() const {
    return Value(static_cast<objc::Object*>(popoverController()));
}

// With multiple selection on, the delegate gets an array, even an empty one; otherwise it gets the
// first record alone, and an empty list closes the picker. The two selectors do not stand in for
// each other: with multiple selection on, a delegate that answers just the single one is sent
// nothing and the picker closes.
void UIImagePickerController::finishPicking(const std::vector<Ref<foundation::NSDictionary>>& records) {
    // The delegate may let go of the picker while handling the message, so this reference keeps it
    // alive until the method returns.
    Ref<UIImagePickerController> keep(this);
    Value self(static_cast<objc::Object*>(this));
    Value d = delegate();
    if (multiple_) {
        std::vector<Value> list(records.begin(), records.end());
        if (objc::respondsTo(d, kMultipleSelector)) {
            objc::send(d, kMultipleSelector, self, foundation::NSArray::create(std::move(list)));
            return;
        }
    } else if (!records.empty() && objc::respondsTo(d, kSingleSelector)) {
        objc::send(d, kSingleSelector, self, records.front());
        return;
    }
    // Nobody takes the result: do not leave the user stuck in the picker.
    close();
}

void UIImagePickerController::cancelPicking() {
    Ref<UIImagePickerController> keep(this);
    Value d = delegate();
    if (objc::respondsTo(d, kCancelSelector)) {
        objc::send(d, kCancelSelector, Value(static_cast<objc::Object*>(this)));
        return;
    }
    close();
}

// Dismissing the popover directly does not ask or tell the popover's delegate; those messages
// belong to a tap on the dimming view.
void UIImagePickerController::close() {
    Ref<UIImagePickerController> keep(this);
    if (UIPopoverController* p = popoverController()) {
        p->dismissPopoverAnimated(true);
        return;
    }
    // Goes out as a message to the picker itself, with nil for the completion.
    objc::send(this, "dismissViewControllerAnimated:completion:", true, Value());
}

void registerImagePickerClass() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    using P = UIImagePickerController;
    // The screens' classes go first, ahead of the picker that shows them. finishPicking,
    // cancelPicking and close get no selector below; the screens call them from C++.
    registerPickerScreenClasses();
    objc::ClassBuilder<P>("UIImagePickerController", "UINavigationController")
        .classMethod<&P::isSourceTypeAvailable>("isSourceTypeAvailable:")
        .classMethod<&P::availableMediaTypesForSourceType>("availableMediaTypesForSourceType:")
        .method<&P::sourceType>("sourceType")
        .method<&P::setSourceType>("setSourceType:")
        .method<&P::mediaTypes>("mediaTypes")
        .method<&P::setMediaTypes>("setMediaTypes:")
        .method<&P::delegate>("delegate")
        .method<&P::setDelegate>("setDelegate:")
        .method<&P::setValueForProperty>("_setValue:forProperty:")
        .method<&P::valueForProperty>("_valueForProperty:")
        .method<&P::allowsMultipleSelection>("_allowsMultipleSelection")
        .method<&P::setAllowsMultipleSelection>("_setAllowsMultipleSelection:")
        .method<&P::imagePickerSavingOptions>("_imagePickerSavingOptions")
        .method<&P::setImagePickerSavingOptions>("_setImagePickerSavingOptions:")
        .method<&P::popoverControllerValue>("_popoverController");
}

}  // namespace uikit
