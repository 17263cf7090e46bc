#pragma once
// A phone screen on a freshly populated device, a root controller that
// presents pickers, and a class-object delegate that writes down every
// callback it gets.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/temp_device.h"
#include "foundation/url.h"
#include "objc/class_builder.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/pickers/photo_library.h"
#include "uikit/pickers/ui_image_picker_controller.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/ui_fixture.h"

namespace pickertest {

using namespace uikit;
using objc::Ref;
using objc::Value;
using objc::CGSizeMake;

struct Delivery {
    std::string selector;
    Value picker;
    Value info;
};

inline std::vector<Delivery>& deliveries() {
    static std::vector<Delivery> d;
    return d;
}

// The query of each reference address in a delivered list of records
// ("id=3&ext=JPG"), in the order delivered.
inline std::vector<std::string> referenceQueries(const Value& info) {
    std::vector<std::string> queries;
    auto* list = info.as<foundation::NSArray>();
    if (!list) return queries;
    for (auto& v : list->items())
        queries.push_back(v.as<foundation::NSDictionary>()
                              ->objectForKey(UIImagePickerControllerReferenceURL)
                              .as<foundation::NSURL>()
                              ->query());
    return queries;
}

// Answers every picker callback as class methods, as a class delegate does.
class RecordingDelegate : public objc::NSObject {};

// Answers only the single-item callback; cancelling falls back to the picker.
class SingleOnlyDelegate : public objc::NSObject {
public:
    void picked(const Value& picker, const Value& info) {
        deliveries().push_back({"imagePickerController:didFinishPickingMediaWithInfo:", picker, info});
    }
};

inline Value recordingDelegateClass() {
    static objc::Class* cls = [] {
        auto note = [](objc::Object*, objc::SEL cmd, objc::Args a) {
            deliveries().push_back({objc::sel_getName(cmd), a.empty() ? Value() : a[0], a.size() > 1 ? a[1] : Value()});
            return Value();
        };
        objc::ClassBuilder<SingleOnlyDelegate>("TestSingleOnlyPickerDelegate", "NSObject")
            .method<&SingleOnlyDelegate::picked>("imagePickerController:didFinishPickingMediaWithInfo:");
        return objc::ClassBuilder<RecordingDelegate>("TestRecordingPickerDelegate", "NSObject")
            .classMethod("imagePickerController:didFinishPickingMultipleMediaWithInfo:", note)
            .classMethod("imagePickerController:didFinishPickingMediaWithInfo:", note)
            .classMethod("imagePickerControllerDidCancel:", note)
            .cls();
    }();
    return Value(static_cast<objc::Object*>(cls));
}

inline std::string readReal(const std::string& devicePath) {
    auto real = foundation::Device::realPath(devicePath);
    return real ? foundation::readWholeFile(*real).valueOr("") : std::string();
}

class PickerFixture : public uitest::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        ASSERT_EQ(device.populateError(), "");
        deliveries().clear();
        root = UIViewController::create();
        show(root);
        runLoop();
    }
    void TearDown() override {
        UIImagePickerController::setCameraAvailable(true);
        deliveries().clear();
        UIFixture::TearDown();
    }

    // A picker made and set up through the runtime, as a caller does.
    Value makePicker(long source, bool multiple, bool allTypes = true, Value delegate = recordingDelegateClass()) {
        Value picker = objc::send(objc::sendClass("UIImagePickerController", "alloc"), "init");
        objc::send(picker, "setSourceType:", source);
        if (allTypes)
            objc::send(picker, "setMediaTypes:",
                       objc::sendClass("UIImagePickerController", "availableMediaTypesForSourceType:", source));
        objc::send(picker, "setDelegate:", delegate);
        if (multiple) objc::send(picker, "_setAllowsMultipleSelection:", true);
        return picker;
    }
    Value present(Value picker) {
        objc::send(root, "presentViewController:animated:completion:", picker, false, Value());
        runLoop();
        return picker;
    }

    TempDevice device{true};
    Ref<UIViewController> root;
};

}  // namespace pickertest
