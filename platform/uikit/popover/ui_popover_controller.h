#pragma once
// Popovers: the content controller's view in a popover view placed beside
// a rectangle of a view, over a dimming view that covers the window and
// closes the popover when tapped. The private `_dimmingView` and
// `_targetRectInDimmingView` hold that view and the rectangle in it.
#include "uikit/controllers/ui_view_controller.h"

namespace uikit {

class UIPopoverController : public objc::NSObject {
public:
    UIPopoverController() = default;
    explicit UIPopoverController(const Ref<UIViewController>& content);
    ~UIPopoverController() override;
    static Ref<UIPopoverController> create(const Ref<UIViewController>& content);
    void initWithContentViewController(const Ref<UIViewController>& content);

    UIViewController* contentViewController() const { return content_.get(); }
    CGSize popoverContentSize() const { return size_; }
    void setPopoverContentSize(CGSize s) { size_ = s; }
    void setPopoverContentSizeAnimated(CGSize s, bool) { size_ = s; }
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }

    void presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRect rect, UIView* view, unsigned long arrows,
                                                                      bool animated);
    bool isPopoverVisible() const { return visible_; }
    void dismissPopoverAnimated(bool animated);
    // A tap on the dimming view: asks `popoverControllerShouldDismissPopover:`,
    // dismisses animated and tells `popoverControllerDidDismissPopover:`.
    void dimmingViewTapped();

    UIView* dimmingView() const { return dimming_.get(); }
    UIView* popoverView() const { return popoverView_.get(); }
    CGRect targetRectInDimmingView() const { return targetRect_; }
    unsigned long popoverArrowDirection() const { return arrow_; }

    // The popovers on screen, oldest first.
    static std::vector<UIPopoverController*> visiblePopovers();

private:
    friend void registerPopoverClass();
    Ref<UIViewController> content_;
    CGSize size_{320, 480};
    WeakRef<objc::Object> delegate_;
    Ref<UIView> dimming_;
    Ref<UIView> popoverView_;
    CGRect targetRect_{};
    unsigned long arrow_ = 0;
    bool visible_ = false;
};

void registerPopoverClass();

}  // namespace uikit
