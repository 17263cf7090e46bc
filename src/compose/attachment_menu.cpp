#include "compose/attachment_menu.h"

#include "common/host_lookup.h"
#include "compose/present_controller.h"
#include "objc/format.h"

namespace bl {

namespace {

constexpr double kIcon = 44;
constexpr double kPitch = 48;
// Four icons at a pitch of 48 end without a trailing gap: 4 * 48 - 4 = 188.
constexpr double kMenuWidth = 4 * kPitch - 4;
constexpr double kCounterHeight = 30;
constexpr unsigned long kTouchUpInside = 64;

objc::Value applicationIcon(const char* identifier) {
    objc::Value proxy = objc::sendClass("LSApplicationProxy", "applicationProxyForIdentifier:", identifier);
    return objc::sendClass("UIImage", "_iconForResourceProxy:format:", proxy, 2);
}

objc::Value newObject(const char* cls) { return objc::send(objc::sendClass(cls, "alloc"), "init"); }

}  // namespace

std::string attachmentCounterTitle(std::int64_t count) {
    std::string wording =
        objc::send(hostApplicationBundle(), "localizedStringForKey:value:table:", "MULTI_FILE", "", "Main").str();
    // The count goes into the localised wording first and that result into the brackets, so a
    // wording that yields "3 files" gives "(3 files)".
    return objc::format("(%@)", objc::format(wording, count));
}

objc::IMP showAttachmentOptionsIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        objc::Value bundle = hostApplicationBundle();
        const objc::Value images[4] = {
            applicationIcon("com.apple.mobileslideshow"),
            applicationIcon("com.apple.camera"),
            objc::sendClass("UIImage", "imageNamed:inBundle:", "BLFolderIcon.png", bundle),
            objc::sendClass("UIImage", "imageNamed:inBundle:", "BLCloudIcon.png", bundle),
        };
        objc::Value content = objc::send(objc::sendClass("UIView", "alloc"), "initWithFrame:", objc::CGRect{});
        objc::SEL select = objc::sel_registerName("BL_selectAttachmentOption:");
        for (long tag = 1; tag <= 4; ++tag) {
            objc::Value button = objc::send(objc::sendClass("UIButton", "alloc"), "initWithFrame:",
                                            objc::CGRectMake(kPitch * static_cast<double>(tag - 1), 0, kIcon, kIcon));
            objc::send(button, "setImage:forState:", images[tag - 1], 0);
            objc::send(button, "setClipsToBounds:", true);
            objc::send(objc::send(button, "layer"), "setCornerRadius:", 10.0);
            objc::send(button, "setTag:", tag);
            objc::send(button, "addTarget:action:forControlEvents:", self, select, kTouchUpInside);
            objc::send(content, "addSubview:", button);
        }
        std::int64_t count = objc::send(objc::send(self, "attachments"), "count").toInt();
        if (count != 0) {
            objc::Value button = objc::sendClass("UIButton", "buttonWithType:", 1);
            objc::send(button, "setFrame:", objc::CGRectMake(0, kPitch, kMenuWidth, kCounterHeight));
            objc::send(button, "setTitle:forState:", attachmentCounterTitle(count), 0);
            objc::send(objc::send(button, "titleLabel"),
                       "setFont:", objc::sendClass("UIFont", "systemFontOfSize:", 14.0));
            objc::send(button, "setTag:", 5);
            objc::send(button, "addTarget:action:forControlEvents:", self, select, kTouchUpInside);
            objc::send(content, "addSubview:", button);
        }
        objc::send(content,
                   "setFrame:", objc::CGRectMake(0, 0, kMenuWidth, count != 0 ? kPitch + kCounterHeight : kIcon));
        objc::Value balloon = objc::send(objc::sendClass("HintBalloonView", "alloc"), "initWithCustomView:", content);
        objc::send(balloon, "setDisableTapToDismiss:", true);
        objc::send(balloon, "setBackgroundColor:", objc::sendClass("UIColor", "colorWithWhite:alpha:", 0.95, 1.0));
        objc::Value sender = args.empty() ? objc::Value() : args[0];
        objc::send(balloon, "presentPointingAtView:animated:", objc::send(sender, "view"), true);
        return objc::Value();
    });
}

objc::IMP selectAttachmentOptionIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        objc::Value sender = args.empty() ? objc::Value() : args[0];
        // The button's superview is the content view, and the balloon must hold that view directly
        // for the second step to reach it.
        objc::Value balloon = objc::send(objc::send(sender, "superview"), "superview");
        // Read before the dismissal, so that it does not depend on what dismissing does to the
        // balloon.
        objc::Value anchor = objc::send(balloon, "targetView");
        objc::send(balloon, "dismissAnimated:", true);
        long tag = static_cast<long>(objc::send(sender, "tag").toInt());
        // The dismissal has already been requested by now, so an unknown tag closes the menu and
        // opens nothing.
        if (tag < 1 || tag > 5) return objc::Value();
        objc::Value controller;
        if (tag == 1 || tag == 2) {
            // UIKit's source types are 0 for the photo library and 1 for the camera, one less than
            // the tags.
            long source = tag == 1 ? 0 : 1;
            controller = newObject("UIImagePickerController");
            objc::send(controller, "setSourceType:", source);
            objc::send(controller, "setMediaTypes:",
                       objc::sendClass("UIImagePickerController", "availableMediaTypesForSourceType:", source));
            // The delegate is the class object, not an instance, so callbacks arrive as class
            // methods and no delegate instance has to be kept alive. The compose controller
            // travels with the picker as a property set below.
            objc::send(controller, "setDelegate:", objc::objc_getClass("BLResponder"));
            if (tag == 1) {
                objc::send(controller, "_setValue:forProperty:", self, "BLLibraryDelegate");
                objc::send(controller, "_setAllowsMultipleSelection:", true);
                objc::send(controller, "_setImagePickerSavingOptions:", 6);
            } else {
                objc::send(controller, "_setValue:forProperty:", self, "BLCameraDelegate");
                // The camera is presented straight from the compose controller and returns here,
                // so it never enters the iPad popover.
                objc::send(self, "presentViewController:animated:completion:", controller, true, nullptr);
                return objc::Value();
            }
        } else if (tag == 3) {
            controller = newObject("LFFinderController");
            objc::Value webCore = objc::sendClass("NSBundle", "bundleWithIdentifier:", "com.apple.WebCore");
            objc::send(controller, "setPrompt:",
                       objc::send(webCore, "localizedStringForKey:value:table:", "Choose File", "", nullptr));
            objc::send(controller, "setActionDelegate:", self);
        } else if (tag == 4) {
            controller = newObject("BLCloudController");
            objc::send(controller, "setActionDelegate:", self);
        } else {
            controller = newObject("LFFinderController");
            // The browser's prompt repeats the counter button's title, so both show the same
            // count.
            objc::send(controller, "setPrompt:", objc::send(sender, "titleForState:", 0));
            objc::send(controller, "setSourcePath:", "");
            objc::send(controller, "setActionDelegate:", self);
        }
        // The rectangle is in the anchor's own coordinates, as the popover call expects. Without
        // an anchor BLPresentController returns at once, so the empty rectangle is never used.
        objc::CGRect rect = anchor.isNil() ? objc::CGRect{} : objc::send(anchor, "bounds").rect();
        BLPresentController(controller.object(), anchor.object(), rect);
        return objc::Value();
    });
}

}  // namespace bl
