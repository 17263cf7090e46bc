#pragma once
// A scrolling view: the visible part of a larger content, whose top-left
// corner is the content offset (the bounds' origin).
#include "uikit/views/ui_view.h"

namespace uikit {

class UIScrollView : public UIView {
public:
    UIScrollView() = default;
    static Ref<UIScrollView> create(CGRect frame = {});

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint p);
    void setContentOffsetAnimated(CGPoint p, bool) { setContentOffset(p); }
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize s) { contentSize_ = s; }

private:
    CGSize contentSize_{};
};

void registerScrollViewClass();

}  // namespace uikit
