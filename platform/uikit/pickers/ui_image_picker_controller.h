#pragma once
// The image picker: a navigation controller whose screen is the photo
// library's list (source type 0) or the camera (source type 1). What the
// user picks goes to the delegate by message send, so the delegate may be
// a class object:
//   imagePickerController:didFinishPickingMultipleMediaWithInfo:  (multiple selection on)
//   imagePickerController:didFinishPickingMediaWithInfo:          (otherwise)
//   imagePickerControllerDidCancel:                                (if answered; else the picker closes)
#include <map>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace uikit {

enum UIImagePickerControllerSourceType : long {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
};

class UIImagePickerController : public UINavigationController {
public:
    UIImagePickerController();
    static Ref<UIImagePickerController> create();

    static bool isSourceTypeAvailable(long sourceType);
    // Nil for a source type that is not available.
    static Value availableMediaTypesForSourceType(long sourceType);
    // A device without a camera (start option of the device stand-in).
    static void setCameraAvailable(bool available);

    long sourceType() const { return sourceType_; }
    // An unavailable source type is refused and the picker keeps its own.
    void setSourceType(long type);
    Value mediaTypes() const;
    void setMediaTypes(const Value& types);
    bool allowsMediaType(const std::string& type) const;
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }

    // The private property store; nil removes the key.
    void setValueForProperty(const Value& value, const std::string& key);
    Value valueForProperty(const std::string& key) const;
    bool allowsMultipleSelection() const { return multiple_; }
    void setAllowsMultipleSelection(bool on);
    long imagePickerSavingOptions() const { return savingOptions_; }
    void setImagePickerSavingOptions(long options) { savingOptions_ = options; }
    // The popover that shows the picker, or nil.
    Value popoverControllerValue() const;

    // Called by the picker's screens.
    void finishPicking(const std::vector<Ref<foundation::NSDictionary>>& records);
    void cancelPicking();
    // Closes the picker: its popover when it is in one, else its presenter.
    void close();

private:
    void buildScreen();
    long sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> mediaTypes_;
    WeakRef<objc::Object> delegate_;
    std::map<std::string, Value, std::less<>> properties_;
    bool multiple_ = false;
    long savingOptions_ = 0;
    friend void registerImagePickerClass();
};

void registerImagePickerClass();

}  // namespace uikit
