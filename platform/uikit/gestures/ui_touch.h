#pragma once
// A touch as handlers see it: its view and where it is.
#include "uikit/views/ui_view.h"

namespace uikit {

class UITouch : public objc::NSObject {
public:
    UITouch(UIView* view, CGPoint windowPoint) : view_(view), point_(windowPoint) {}
    UIView* view() const { return view_.lock().get(); }
    CGPoint locationInView(UIView* v) const { return v ? v->convertPointFromView(point_, nullptr) : point_; }
    long tapCount() const { return 1; }

private:
    WeakRef<UIView> view_;
    CGPoint point_;
};

void registerTouchClass();

}  // namespace uikit
