#include "compose/attach_control.h"

#include <optional>

#include "balloon/hint_balloon_view.h"
#include "common/host_lookup.h"
#include "foundation/collections.h"

namespace bl {

namespace {

const char kMarkerKey = 0;  // its address keys the recogniser's marker
constexpr long kAddSystemItem = 4;

objc::SEL showOptions() { return objc::sel_registerName("BL_showAttachmentOptions:"); }

std::vector<objc::Value> itemsOf(const objc::Value& array) {
    if (auto* a = array.as<foundation::NSArray>()) return a->items();
    return {};
}

// Adds the bar button (iPad) and answers its view; nothing when one is there.
std::optional<objc::Value> addBarButton(objc::Object* compose, bool animated) {
    objc::Value navigationItem = objc::send(compose, "navigationItem");
    std::vector<objc::Value> items = itemsOf(objc::send(navigationItem, "leftBarButtonItems"));
    for (const auto& item : items)
        if (objc::send(item, "action").sel() == showOptions()) return std::nullopt;
    objc::Value button = objc::send(objc::sendClass("UIBarButtonItem", "alloc"),
                                    "initWithBarButtonSystemItem:target:action:", kAddSystemItem, compose,
                                    showOptions());
    // The setter takes the whole array, so the existing items go back with the new one last;
    // passing the button alone would remove them.
    items.push_back(button);
    objc::send(navigationItem, "setLeftBarButtonItems:animated:", foundation::NSArray::create(items), animated);
    return objc::send(button, "view");
}

// Makes the title tappable (phone) and answers the title view; nothing when
// there is none or it already is.
std::optional<objc::Value> addTitleTap(objc::Object* compose) {
    objc::Value bar = objc::send(objc::send(compose, "navigationController"), "navigationBar");
    static objc::Ivar titleViewIvar = nullptr;  // looked up on first need
    if (!titleViewIvar)
        titleViewIvar = objc::class_getInstanceVariable(objc::objc_getClass("UINavigationBar"), "_titleView");
    objc::Value titleView = bar.isNil() ? objc::Value() : objc::object_getIvar(bar.object(), titleViewIvar);
    if (titleView.isNil()) return std::nullopt;
    for (const auto& g : itemsOf(objc::send(titleView, "gestureRecognizers")))
        if (isAttachControlRecognizer(g.object())) return std::nullopt;
    objc::send(titleView, "setUserInteractionEnabled:", true);
    objc::Value tap = objc::send(objc::sendClass("UITapGestureRecognizer", "alloc"), "initWithTarget:action:", compose,
                                 showOptions());
    objc::objc_setAssociatedObject(tap.object(), &kMarkerKey, objc::Value(true), objc::AssociationPolicy::Assign);
    objc::send(titleView, "addGestureRecognizer:", tap);
    return titleView;
}

void showFirstUseHint(const objc::Value& anchor, bool animated) {
    // Only the file's existence counts; if it is deleted, the hint returns the next time a control
    // is added.
    if (objc::sendClass("LFClient", "fileExistsAtPath:", kFirstUseMarkerPath).toBool()) return;
    // Created before the hint shows, so it shows at most once per device.
    objc::sendClass("LFClient", "openFileAtPath:mode:error:", kFirstUseMarkerPath, "wb", nullptr);
    objc::Value hint = objc::send(objc::sendClass("HintBalloonView", "alloc"), "initWithMessage:", kFirstUseHint);
    objc::send(hint, "setAnimation:", 1);
    objc::send(hint, "presentPointingAtView:animated:", anchor, animated);
}

}  // namespace

bool isAttachControlRecognizer(objc::Object* recognizer) {
    return !objc::objc_getAssociatedObject(recognizer, &kMarkerKey).isNil();
}

objc::IMP composeViewDidAppearReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        // The pointer is followed on each call, so an implementation stored there after this
        // closure was built is the one that runs.
        objc::callIMP(*previous, self, cmd, args);
        bool animated = !args.empty() && args[0].toBool();
        std::optional<objc::Value> anchor = deviceIsPad() ? addBarButton(self, animated) : addTitleTap(self);
        if (anchor) showFirstUseHint(*anchor, animated);
        return objc::Value();
    });
}

objc::IMP composeWillRotateReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        objc::callIMP(*previous, self, cmd, args);
        objc::send(objc::sendClass("NSNotificationCenter", "defaultCenter"),
                   "postNotificationName:object:", HintBalloonViewShouldHideNotification, nullptr);
        return objc::Value();
    });
}

}  // namespace bl
