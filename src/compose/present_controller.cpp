#include "compose/present_controller.h"

#include "common/host_lookup.h"
#include "startup/hook_table.h"
#include "foundation/run_loop.h"

namespace bl {

namespace {

objc::Ref<objc::Object>& sharedPopover() {
    static objc::Ref<objc::Object>* popover = new objc::Ref<objc::Object>();  // main thread only
    return *popover;
}

constexpr double kRetryDelay = 0.1;
constexpr long kAnyArrowDirection = 15;

void presentModally(objc::Ref<objc::Object> presenter, objc::Ref<objc::Object> controller) {
    objc::send(presenter, "presentViewController:animated:completion:", controller, true, nullptr);
    if (!objc::send(controller, "presentingViewController").isNil()) return;
    // The retry keeps both alive until it has run.
    foundation::dispatchAfter(kRetryDelay, [presenter, controller] { presentModally(presenter, controller); });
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
        objc::Value popover =
            objc::send(objc::sendClass("UIPopoverController", "alloc"), "initWithContentViewController:", controller);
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
    presentModally(objc::Ref<objc::Object>(responder.object()), objc::Ref<objc::Object>(controller));
}

}  // namespace bl
