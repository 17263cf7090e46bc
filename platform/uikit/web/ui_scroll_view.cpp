/*
 * Scrolls by moving the origin of the view's bounds, so the offset has no field of its own and
 * cannot disagree with them.
 */
#include "uikit/web/ui_scroll_view.h"

#include "objc/class_builder.h"

namespace uikit {

Ref<UIScrollView> UIScrollView::create(CGRect frame) {
    auto v = objc::make<UIScrollView>();
    v->setFrame(frame);
    return v;
}

void UIScrollView::setContentOffset(CGPoint p) {
    // Only the origin changes and the size is kept; the offset is not limited to the content size.
    CGRect b = bounds();
    b.origin = p;
    setBounds(b);
}

void registerScrollViewClass() {
    objc::ClassBuilder<UIScrollView>("UIScrollView", "UIView")
        .method<&UIScrollView::contentOffset>("contentOffset")
        .method<&UIScrollView::setContentOffset>("setContentOffset:")
        .method<&UIScrollView::setContentOffsetAnimated>("setContentOffset:animated:")
        .method<&UIScrollView::contentSize>("contentSize")
        .method<&UIScrollView::setContentSize>("setContentSize:");
}

}  // namespace uikit
