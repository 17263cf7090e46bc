/*
 * Shows a content controller's view in a popover over a window and takes it away again. Presenting
 * builds a new dimming view and popover view, works out the frame and arrow side from the target
 * rectangle, and enters the popover in a process-wide list. Dismissing removes the views and the
 * list entry. Appearance messages go out in pairs: the first before the views change, the second
 * afterwards, posted to the main run loop when animated. A tap on the dimming view lets the
 * delegate refuse, while a direct dismiss does not ask.
 */
#include "uikit/animation/animation.h"
#include "uikit/popover/ui_popover_controller.h"

#include <algorithm>

#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/views/ui_window.h"

namespace uikit {

namespace {
class UIDimmingView : public UIView {
public:
    // Weak, because the popover holds this view in dimming_ and a strong reference back would keep
    // both alive for good.
    WeakRef<UIPopoverController> popover;
    // A tap anywhere on it that the popover does not cover closes the popover.
    void touchesEndedWithEvent(const Value&, const Value&) override {
        if (auto p = popover.lock()) p->dimmingViewTapped();
    }
    // Empty on purpose, so the base class's handling does not run; the tap counts when the touch
    // ends.
    void touchesBeganWithEvent(const Value&, const Value&) override {}
};
class UIPopoverView : public UIView {};

// Weak references, so being listed does not keep a popover alive. Entries are appended on
// presenting, which gives visiblePopovers its oldest-first order.
std::vector<WeakRef<UIPopoverController>>& shown() {
    static std::vector<WeakRef<UIPopoverController>> list;
    return list;
}
}  // namespace

UIPopoverController::UIPopoverController(const Ref<UIViewController>& content) {
    initWithContentViewController(content);
}
// Content can outlive its popover, so its link back is cleared here.
UIPopoverController::~UIPopoverController() {
    if (content_) content_->setPopoverController(nullptr);
}

Ref<UIPopoverController> UIPopoverController::create(const Ref<UIViewController>& content) {
    return objc::make<UIPopoverController>(content);
}

// Serves both the constructor and the init message sent to a default-constructed object. The
// content's preferred height is capped at 40 less than the screen's: on a screen 480 high, a wish
// for 600 becomes 440. Without content the default size stays.
void UIPopoverController::initWithContentViewController(const Ref<UIViewController>& content) {
    content_ = content;
    if (content) {
        content->setPopoverController(this);
        CGSize s = content->contentSizeForViewInPopover();
        size_ = {s.width, std::min(s.height, Screen::bounds().size.height - 40)};
    }
}

void UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRect rect, UIView* view,
                                                                                       unsigned long arrows,
                                                                                       bool animated) {
    UIWindow* w = view ? view->window() : nullptr;
    // Without a window to cover or content to show, the call does nothing.
    if (!w || !content_) return;
    Ref<UIPopoverController> keep(this);
    // Presenting again first takes the old views down at once, so there is one dimming view and
    // one list entry per popover.
    if (visible_) dismissPopoverAnimated(false);
    auto dim = objc::make<UIDimmingView>();
    dim->popover = this;
    dim->setFrame(w->bounds());
    dim->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    dim->setOpaque(false);
    dimming_ = dim;
    targetRect_ = view->convertRectToView(rect, dim.get());
    // Below the target when there is room, else above, else beside it.
    CGRect b = w->bounds();
    // Centred on the target, but 10 away from the window's sides. In a window 768 wide, a 320 wide
    // popover for a target centred at 700 would start at 540 and is moved to 438. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    double pw = std::min(size_.width, b.size.width - 20), ph = size_.height;
    double x = std::clamp(targetRect_.midX() - pw / 2, 10.0, std::max(10.0, b.size.width - pw - 10));
    double y;
    // The arrow names the side it points to, so an up arrow means the popover sits below its
    // target. With the target ending at 500 and a height of 480, 990 has to fit into the window's
    // height.
    if ((arrows & UIPopoverArrowDirectionUp) && targetRect_.maxY() + ph + 10 <= b.size.height) {
        arrow_ = UIPopoverArrowDirectionUp;
        y = targetRect_.maxY();
    } else if ((arrows & UIPopoverArrowDirectionDown) && targetRect_.minY() - ph - 10 >= 0) {
        arrow_ = UIPopoverArrowDirectionDown;
        y = targetRect_.minY() - ph;
    } else {
        // Also reached when the mask allows just up or down and neither has room; without the left
        // bit the arrow is then right. A left arrow puts the popover to the right of its target.
        // The clamp on x keeps it in the window, even if it then covers part of the target.
        arrow_ = (arrows & UIPopoverArrowDirectionLeft) ? UIPopoverArrowDirectionLeft : UIPopoverArrowDirectionRight;
        y = std::clamp(targetRect_.midY() - ph / 2, 20.0, std::max(20.0, b.size.height - ph));
        x = arrow_ == UIPopoverArrowDirectionLeft ? targetRect_.maxX() : targetRect_.minX() - pw;
        x = std::clamp(x, 0.0, std::max(0.0, b.size.width - pw));
    }
    // Cuts off what would pass the window's bottom edge: a height of 480 at y = 20 in a window 480
    // high becomes 460.
    ph = std::min(ph, b.size.height - y);
    auto pv = objc::make<UIPopoverView>();
    pv->setFrame({{x, y}, {pw, ph}});
    pv->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.1, 1));
    pv->setClipsToBounds(true);
    popoverView_ = pv;
    UIView* cv = content_->view();
    cv->setFrame(pv->bounds());
    cv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Must go out before the view joins the window; its counterpart in finish follows once the
    // layout is done.
    UIViewController::sendWillAppearance(content_.get(), true, animated);
    dim->addSubview(pv);
    pv->addSubview(Ref<UIView>(cv));
    w->addSubview(dim);
    dim->layoutIfNeeded();
    visible_ = true;
    shown().emplace_back(this);
    Ref<UIViewController> content = content_;
    // The closure holds the content strongly, so the controller is still there when the delayed
    // message is sent, and it holds the transition's token for just as long.
    auto finish = [content, animated, moving = animation::beginTransition("a popover appearing")] {
        UIViewController::sendDidAppearance(content.get(), true, animated);
    };
    if (animated) foundation::RunLoop::main().post(finish, 0.25);
    else finish();
}

void UIPopoverController::dismissPopoverAnimated(bool animated) {
    // A second call while the closing is still under way sends nothing, because the flag is
    // cleared before any message goes out.
    if (!visible_) return;
    Ref<UIPopoverController> keep(this);
    visible_ = false;
    // Sweeps out entries of popovers that have been destroyed as well as this one.
    std::erase_if(shown(), [this](const WeakRef<UIPopoverController>& r) { return r.expired() || r.refersTo(this); });
    Ref<UIViewController> content = content_;
    UIViewController::sendWillAppearance(content.get(), false, animated);
    // Asking first avoids loading a view merely to remove it.
    if (content->isViewLoaded()) content->view()->removeFromSuperview();
    if (dimming_) dimming_->removeFromSuperview();
    // The dimming view stays readable (`_dimmingView`) after the popover closed.
    auto finish = [content, animated, moving = animation::beginTransition("a popover closing")] {
        UIViewController::sendDidAppearance(content.get(), false, animated);
    };
    if (animated) foundation::RunLoop::main().post(finish, 0.25);
    else finish();
}

void UIPopoverController::dimmingViewTapped() {
    Ref<UIPopoverController> keep(this);
    auto d = delegate_.lock();
    // A delegate that does not answer this selector has no objection, so the popover closes.
    if (d && objc::respondsTo(Value(d), "popoverControllerShouldDismissPopover:") &&
        !objc::send(d, "popoverControllerShouldDismissPopover:", Value(static_cast<objc::Object*>(this))).toBool())
        return;
    // The animated dismissal returns before its delayed part has run, so the delegate hears of the
    // closing before the content gets its did-disappear message.
    dismissPopoverAnimated(true);
    if (d && objc::respondsTo(Value(d), "popoverControllerDidDismissPopover:"))
        objc::send(d, "popoverControllerDidDismissPopover:", Value(static_cast<objc::Object*>(this)));
}

// The pointers returned are not owning: use them at once, or take a reference before running code
// that could release a popover.
std::vector<UIPopoverController*> UIPopoverController::visiblePopovers() {
    std::vector<UIPopoverController*> out;
    for (auto& r : shown())
        if (auto p = r.lock(); p && p->visible_) out.push_back(p.get());
    return out;
}

void registerPopoverClass() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<UIDimmingView>("UIDimmingView", "UIView");
    objc::ClassBuilder<UIPopoverView>("UIPopoverView", "UIView");
    objc::ClassBuilder<UIPopoverController>("UIPopoverController", "NSObject")
        .method("initWithContentViewController:",
                [](Object* self, SEL, Args a) {
                    // Without an argument the object is returned as it was, with no content, and
                    // presenting it does nothing.
                    if (auto* p = dynamic_cast<UIPopoverController*>(self); p && !a.empty())
                        p->initWithContentViewController(a[0].ref<UIViewController>());
                    return Value(self);
                })
        .method<&UIPopoverController::contentViewController>("contentViewController")
        .method<&UIPopoverController::popoverContentSize>("popoverContentSize")
        .method<&UIPopoverController::setPopoverContentSize>("setPopoverContentSize:")
        .method<&UIPopoverController::setPopoverContentSizeAnimated>("setPopoverContentSize:animated:")
        .method<&UIPopoverController::delegate>("delegate")
        .method<&UIPopoverController::setDelegate>("setDelegate:")
        .method<&UIPopoverController::presentPopoverFromRectInViewPermittedArrowDirectionsAnimated>(
            "presentPopoverFromRect:inView:permittedArrowDirections:animated:")
        .method<&UIPopoverController::isPopoverVisible>("isPopoverVisible")
        .method<&UIPopoverController::dismissPopoverAnimated>("dismissPopoverAnimated:")
        .method<&UIPopoverController::popoverArrowDirection>("popoverArrowDirection")
        .ivar<&UIPopoverController::dimming_>("_dimmingView")
        .ivar<&UIPopoverController::targetRect_>("_targetRectInDimmingView", "{CGRect}");
}

}  // namespace uikit
