#include <filesystem>
#include <sstream>

#include "picker_fixture.h"
#include "automation/picker_verbs.h"
#include "automation/script.h"
#include "uikit/pickers/camera_screen.h"
#include "uikit/popover/ui_popover_controller.h"

namespace pickertest {
namespace {

using foundation::NSArray;
using foundation::NSDictionary;
using foundation::NSURL;

// Collects the keys as a set so that a record can be compared whole: an extra key fails the test
// just as a missing one does. Anything but a dictionary gives an empty set.
std::set<std::string> keysOf(const Value& record) {
    std::set<std::string> keys;
    if (auto* d = record.as<NSDictionary>())
        for (auto& [k, v] : d->map()) keys.insert(k);
    return keys;
}

TEST_F(PickerFixture, CameraPhotoIsADecodedImageOnly) {
    Value picker = present(makePicker(1, false));
    ASSERT_NE(automation::shownCameraScreen(), nullptr);
    EXPECT_NE(automation::findButton(PickerCameraScreen::kShutterTitle), nullptr);
    ASSERT_TRUE(automation::takePhoto());
    ASSERT_EQ(deliveries().size(), 1u);
    const Delivery& d = deliveries()[0];
    EXPECT_EQ(d.selector, "imagePickerController:didFinishPickingMediaWithInfo:");
    EXPECT_EQ(d.picker.object(), picker.object());
    EXPECT_EQ(keysOf(d.info),
              (std::set<std::string>{UIImagePickerControllerMediaType, UIImagePickerControllerOriginalImage}));
    auto* rec = d.info.as<NSDictionary>();
    EXPECT_EQ(rec->objectForKey(UIImagePickerControllerMediaType).str(), "public.image");
    auto* image = rec->objectForKey(UIImagePickerControllerOriginalImage).as<UIImage>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(640, 480));
    auto jpeg = UIImageJPEGRepresentation(image, 1.0);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(UIImage::imageWithData(jpeg.get())->size(), CGSizeMake(640, 480));
}

TEST_F(PickerFixture, CameraVideosAreNewFilesThatNeverReplaceOneAnother) {
    present(makePicker(1, false));
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(automation::takeVideo());
        ASSERT_EQ(deliveries().size(), std::size_t(i + 1));
        const Value& info = deliveries().back().info;
        EXPECT_EQ(keysOf(info),
                  (std::set<std::string>{UIImagePickerControllerMediaType, UIImagePickerControllerMediaURL}));
        auto* rec = info.as<NSDictionary>();
        EXPECT_EQ(rec->objectForKey(UIImagePickerControllerMediaType).str(), "public.movie");
        auto* url = rec->objectForKey(UIImagePickerControllerMediaURL).as<NSURL>();
        ASSERT_NE(url, nullptr);
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->path().rfind("/var/mobile/Media/Camera/", 0), 0u) << url->path();
        EXPECT_EQ(url->pathExtension(), "MOV");
        std::string bytes = readReal(url->path());
        EXPECT_EQ(bytes.substr(4, 4), "ftyp");
        paths.push_back(url->path());
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_FALSE(readReal(paths[0]).empty());
}

TEST_F(PickerFixture, CameraOffersOnlyTheMediaTypesItWasGiven) {
    Value picker = present(makePicker(1, false, false));  // stills only
    auto* camera = automation::shownCameraScreen();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->videoModeButton()->isHidden());
    EXPECT_EQ(foundation::errorText(automation::takeVideo()), "this camera picker takes no videos");
    // Changing the types of a picker already on screen must take effect at once: the camera screen
    // goes over to video and now refuses photos. The screen found earlier is still the one in use.
    objc::send(picker, "setMediaTypes:", NSArray::create({Value("public.movie")}));
    EXPECT_TRUE(camera->videoMode());
    EXPECT_EQ(foundation::errorText(automation::takePhoto()), "this camera picker takes no photos");
    EXPECT_TRUE(deliveries().empty());
    ASSERT_TRUE(automation::takeVideo());
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(keysOf(deliveries()[0].info).count(UIImagePickerControllerMediaURL), 1u);
}

TEST_F(PickerFixture, VideoThatCannotBeSavedIsReportedNotDelivered) {
    // A file where the camera folder should be.
    auto media = foundation::Device::realPath("/var/mobile/Media/Camera");
    ASSERT_TRUE(media);
    { std::ofstream(*media) << "in the way"; }
    present(makePicker(1, false));
    // Taking the video counts as done even though saving it fails, so the failure shows up only in
    // the alert and in the missing delivery.
    ASSERT_TRUE(automation::takeVideo());
    EXPECT_TRUE(deliveries().empty());
    ASSERT_EQ(UIAlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::shownAlerts()[0]->title(), "Cannot Save Video");
    // What failed, then why, as the system words it.
    const std::string message = UIAlertView::shownAlerts()[0]->message();
    EXPECT_EQ(message.rfind("cannot create the camera folder: ", 0), 0u) << message;
    // The reason after the prefix is worded by the system and can differ between platforms, so the
    // test asks only that there is one.
    EXPECT_GT(message.size(), std::string("cannot create the camera folder: ").size()) << message;
    EXPECT_EQ(readReal("/var/mobile/Media/Camera"), "in the way");
}

TEST_F(PickerFixture, PopoverControllerIsTheOneShowingThePicker) {
    Screen::configure(UIUserInterfaceIdiomPad);
    window = UIWindow::create(Screen::bounds());
    root = UIViewController::create();
    show(root);
    auto anchor = UIView::create({{100, 100}, {40, 30}});
    root->view()->addSubview(anchor);

    Value picker = makePicker(0, true, true, Value());  // no delegate: Done just closes
    EXPECT_TRUE(objc::send(picker, "_popoverController").isNil());
    Value popover = objc::send(objc::sendClass("UIPopoverController", "alloc"),
                               "initWithContentViewController:", picker);
    EXPECT_EQ(objc::send(picker, "_popoverController").object(), popover.object());
    objc::send(popover, "presentPopoverFromRect:inView:permittedArrowDirections:animated:", anchor->bounds(), anchor,
               15, false);
    runLoop();
    ASSERT_TRUE(objc::send(popover, "isPopoverVisible").toBool());
    ASSERT_TRUE(automation::pickPhotos({1}));
    runLoop();
    EXPECT_FALSE(objc::send(popover, "isPopoverVisible").toBool());

    // Once the popover is gone the picker answers nil again.
    popover = Value();
    EXPECT_TRUE(objc::send(picker, "_popoverController").isNil());
    // A modal picker has none either.
    Value modal = present(makePicker(0, true));
    EXPECT_TRUE(objc::send(modal, "_popoverController").isNil());
}

TEST_F(PickerFixture, ScriptVerbsPickAndShootAndSayWhatIsMissing) {
    using automation::Script;
    struct Line {
        const char* text;
        const char* error;  // "" when the line works
    };
    auto run = [](const char* text) {
        std::ostringstream out;
        Script::Context ctx{out, {}, 0};
        return foundation::errorText(Script().runLine(text, ctx));
    };
    for (const Line& l : std::initializer_list<Line>{{"pick photos 1", "no photo library picker on screen"},
                                                     {"take photo", "no camera picker on screen"},
                                                     {"take video", "no camera picker on screen"}})
        EXPECT_EQ(run(l.text), l.error) << l.text;

    present(makePicker(0, true));
    for (const Line& l : std::initializer_list<Line>{{"pick photos", "missing item numbers"},
                                                     {"pick photos x", "'x' is not an item number"},
                                                     {"pick photos 0", "'0' is not an item number"},
                                                     {"pick photos 9", "no item 9 in the photo library"},
                                                     {"pick photos 2,2", "item 2 is named twice"},
                                                     {"take photo", "no camera picker on screen"}})
        EXPECT_EQ(run(l.text), l.error) << l.text;
    EXPECT_TRUE(deliveries().empty());

    EXPECT_EQ(run("pick photos 3, 1,4"), "");
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(referenceQueries(deliveries()[0].info),
              (std::vector<std::string>{"id=3&ext=JPG", "id=1&ext=JPG", "id=4&ext=MOV"}));
    objc::send(root, "dismissViewControllerAnimated:completion:", false, Value());
    runLoop();

    deliveries().clear();
    present(makePicker(1, false));
    EXPECT_EQ(run("pick photos 1"), "no photo library picker on screen");
    EXPECT_EQ(run("take photo"), "");
    EXPECT_EQ(run("take video"), "");
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(keysOf(deliveries()[0].info).count(UIImagePickerControllerOriginalImage), 1u);
    EXPECT_EQ(keysOf(deliveries()[1].info).count(UIImagePickerControllerMediaURL), 1u);
}

}  // namespace
}  // namespace pickertest
