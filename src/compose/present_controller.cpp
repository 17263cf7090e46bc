#include "compose/present_controller.h"

#include "common/host_lookup.h"
#include "foundation/run_loop.h"

namespace bl {

namespace {

objc::Ref<objc::Object>& sharedPopover() {
    static objc::Ref<objc::Object>* popover = new objc::Ref<objc::Object>();  // main thread only
    return *popover;
}

constexpr double kRetryDelay = 0.1;
constexpr long kAnyArrowDirection = 15;

// A presenter that has been let go of, or whose view has left the window,
// will never present: retrying for it would go on for ever.
bool canStillPresent(const objc::Ref<objc::Object>& presenter) {
    if (!presenter || !objc::send(presenter, "isViewLoaded").toBool()) return false;
    return !objc::send(objc::send(presenter, "view"), "window").isNil();
}

// Shown by someone else meanwhile: nothing left to do.
bool shownElsewhere(const objc::Ref<objc::Object>& controller) {
    return !objc::send(controller, "parentViewController").isNil();
}

void presentModally(const objc::WeakRef<objc::Object>& weakPresenter, const objc::Ref<objc::Object>& controller) {
    objc::Ref<objc::Object> presenter = weakPresenter.lock();
    if (!canStillPresent(presenter) || shownElsewhere(controller)) return;
    objc::send(presenter, "presentViewController:animated:completion:", controller, true, nullptr);
    if (!objc::send(controller, "presentingViewController").isNil()) return;
    // The retry owns the controller, which nothing else holds until it is
    // shown, and follows the presenter without keeping it.
    foundation::dispatchAfter(kRetryDelay, [weakPresenter, controller] { presentModally(weakPresenter, controller); });
}

}  // namespace

objc::Object* sharedPresentPopover() { return sharedPopover().get(); }

void BLPresentController(objc::Object* controller, objc::Object* anchorView, objc::CGRect anchorRect) {
    if (!controller || !anchorView) return;
    if (deviceIsPad()) {
        auto& shared = sharedPopover();
        if (shared) {
            if (objc::send(shared, "isPopoverVisible").toBool()) objc::send(shared, "dismissPopoverAnimated:", false);
            shared.reset();
        }
        objc::Value popover = objc::send(objc::sendClass("UIPopoverController", "alloc"),
                                         "initWithContentViewController:", controller);
        shared = objc::Ref<objc::Object>(popover.object());
        objc::send(shared, "setPopoverContentSize:", objc::CGSize{320, 560});
        objc::send(shared, "presentPopoverFromRect:inView:permittedArrowDirections:animated:", anchorRect, anchorView,
                   kAnyArrowDirection, true);
        return;
    }
    objc::Class* vcClass = objc::objc_getClass("UIViewController");
    objc::Value responder = objc::send(anchorView, "nextResponder");
    while (!responder.isNil()) {
        objc::Object* r = responder.object();
        if (vcClass && r->isa()->isSubclassOf(vcClass)) break;
        responder = objc::send(responder, "nextResponder");
    }
    if (responder.isNil()) return;
    presentModally(objc::WeakRef<objc::Object>(responder.object()), objc::Ref<objc::Object>(controller));
}

}  // namespace bl
