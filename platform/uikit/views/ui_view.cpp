/*
 * Keeps the view tree and answers for its geometry, layout, coordinates and touches. A view stores
 * centre, bounds and transform, and its frame is worked out from these. Parents own their subviews
 * through subviews_, back to front, and children point back through a raw superview_, so tree
 * changes must update both sides. Size changes resize the subviews at once but merely mark layout
 * as needed, which layoutIfNeeded later carries out from the top down. Hooks such as
 * layoutSubviews and hitTest go out as message sends.
 */
#include "uikit/views/ui_view.h"

#include <algorithm>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/animation/animation.h"
#include "uikit/controllers/ui_view_controller.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/views/ui_window.h"
#include "uikit/main_thread.h"

namespace uikit {

using animation::noteChange;
using animation::Property;

UIView::UIView() : layer_(objc::make<CALayer>()) {}
UIView::UIView(CGRect frame) : UIView() { setFrame(frame); }

// Subviews can outlive this view through other references, so their raw back pointers are cleared
// before it goes.
UIView::~UIView() {
    for (auto& v : subviews_) v->superview_ = nullptr;
}

Ref<UIView> UIView::create(CGRect frame) { return objc::make<UIView>(frame); }

void UIView::initWithFrame(CGRect frame) { setFrame(frame); }

// Builds a rectangle around (0, 0), transforms it and moves it to the centre. Bounds of 100 by 50
// with centre (60, 45) and no transform give the origin (10, 20); under a rotation the result is
// the upright box around the turned view.
CGRect UIView::frame() const {
    CGRect local{{-bounds_.size.width / 2, -bounds_.size.height / 2}, bounds_.size};
    CGRect r = CGAffineTransformIsIdentity(transform_) ? local : CGRectApplyAffineTransform(local, transform_);
    r.origin.x += center_.x;
    r.origin.y += center_.y;
    return r;
}

void UIView::setFrame(CGRect f) {
    noteChange(this, Property::Geometry);
    CGSize old = bounds_.size;
    // Undoes the scale: a frame 200 wide under a scale of 2 sets bounds 100 wide. A zero factor
    // counts as 1 to avoid dividing by zero.
    double sx = transform_.a != 0 ? transform_.a : 1, sy = transform_.d != 0 ? transform_.d : 1;
    center_ = {f.midX(), f.midY()};
    bounds_.size = {f.size.width / sx, f.size.height / sy};
    if (!(old == bounds_.size)) {
        resizeSubviews(old);
        needsLayout_ = true;
    }
}

// The centre stays, so a new size grows or shrinks the view about its middle. A change of origin
// alone scrolls the content and neither resizes subviews nor asks for layout.
void UIView::setBounds(CGRect b) {
    noteChange(this, Property::Geometry);
    CGSize old = bounds_.size;
    bounds_ = b;
    if (!(old == b.size)) {
        resizeSubviews(old);
        needsLayout_ = true;
    }
}

void UIView::setCenter(CGPoint c) {
    noteChange(this, Property::Geometry);
    center_ = c;
}

void UIView::setTransform(const CGAffineTransform& t) {
    noteChange(this, Property::Transform);
    transform_ = t;
}

void UIView::setAlpha(double a) {
    noteChange(this, Property::Alpha);
    alpha_ = std::clamp(a, 0.0, 1.0);
}

void UIView::setHidden(bool h) { hidden_ = h; }

Ref<UIColor> UIView::backgroundColor() const { return backgroundColor_; }
void UIView::setBackgroundColor(const Ref<UIColor>& c) {
    noteChange(this, Property::BackgroundColor);
    backgroundColor_ = c;
}

// --- the tree ---

Value UIView::subviewsArray() const {
    std::vector<Value> items(subviews_.begin(), subviews_.end());
    return foundation::NSArray::create(std::move(items));
}

void UIView::addSubview(const Ref<UIView>& v) {
    assertMainThread("addSubview:");
    insertSubviewAtIndex(v, static_cast<long>(subviews_.size()));
}

void UIView::insertSubviewAtIndex(const Ref<UIView>& v, long index) {
    assertMainThread("insertSubview:atIndex:");
    // The last test refuses an ancestor of this view, which would close the tree into a loop that
    // window() and the conversions would never leave.
    if (!v || v.get() == this || isDescendantOfView(v.get())) return;
    Ref<UIView> keep = v;
    UIWindow* oldWindow = v->window();
    // Within the same superview this is a reorder without superview messages. The index applies to
    // the list with v taken out: in A, B, C, inserting A at 2 gives B, C, A.
    if (v->superview_ == this) {
        std::erase(subviews_, v);
    } else {
        objc::send(v, "willMoveToSuperview:", Value(static_cast<objc::Object*>(this)));
        if (v->superview_) std::erase(v->superview_->subviews_, v);
    }
    index = std::clamp<long>(index, 0, static_cast<long>(subviews_.size()));
    // Steps down past views that stay in front: with A and such a view F, adding B at 2 yields A,
    // B, F.
    if (!v->staysInFront_)
        while (index > 0 && subviews_[std::size_t(index - 1)]->staysInFront_) --index;
    subviews_.insert(subviews_.begin() + index, v);
    bool moved = v->superview_ != this;
    v->superview_ = this;
    if (moved) objc::send(v, "didMoveToSuperview");
    if (v->window() != oldWindow) v->notifyMovedToWindow(oldWindow);
    needsLayout_ = true;
}

// Links both sides without the main-thread check, messages or layout mark of insertSubviewAtIndex.
// A view that already has a superview is left where it is.
void UIView::adoptSubviewDuringConstruction(const Ref<UIView>& v) {
    if (!v || v->superview_) return;
    subviews_.push_back(v);
    v->superview_ = this;
}

void UIView::insertSubviewBelowSubview(const Ref<UIView>& v, UIView* sibling) {
    assertMainThread("insertSubview:belowSubview:");
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubviewAtIndex(v, it == subviews_.end() ? 0 : static_cast<long>(it - subviews_.begin()));
}

void UIView::bringSubviewToFront(UIView* v) {
    assertMainThread("bringSubviewToFront:");
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    Ref<UIView> keep = *it;
    subviews_.erase(it);
    auto front = subviews_.end();
    // Goes to the top of the ordinary views but under those that stay in front; a view with that
    // mark goes to the very end.
    if (!keep->staysInFront_)
        while (front != subviews_.begin() && (*(front - 1))->staysInFront_) --front;
    subviews_.insert(front, keep);
}

void UIView::removeFromSuperview() {
    assertMainThread("removeFromSuperview");
    if (!superview_) return;
    // The parent's list may hold the last reference; without this one the view could be destroyed
    // before its remaining messages are sent.
    Ref<UIView> keep(this);
    // Read now, because window() climbs through superview_, which is cleared below.
    UIWindow* oldWindow = window();
    objc::send(this, "willMoveToSuperview:", Value());
    UIView* parent = superview_;
    superview_ = nullptr;
    std::erase(parent->subviews_, keep);
    parent->needsLayout_ = true;
    objc::send(this, "didMoveToSuperview");
    if (oldWindow) notifyMovedToWindow(oldWindow);
}

void UIView::notifyMovedToWindow(UIWindow* oldWindow) {
    (void)oldWindow;
    Ref<UIView> keep(this);
    objc::send(this, "didMoveToWindow");
    // Copied because a didMoveToWindow handler further down may add or remove subviews while the
    // loop runs.
    auto subs = subviews_;
    for (auto& s : subs) s->notifyMovedToWindow(oldWindow);
}

bool UIView::isDescendantOfView(const UIView* v) const {
    for (const UIView* p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

UIView* UIView::viewWithTag(long tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (UIView* f = s->viewWithTag(tag)) return f;
    return nullptr;
}

UIWindow* UIView::window() const {
    const UIView* v = this;
    while (v->superview_) v = v->superview_;
    // A root that runs this same method answers null, so a window is found only when the root's
    // class has its own window().
    return v == this ? nullptr : v->window();
}

// --- layout ---

void UIView::layoutIfNeeded() {
    assertMainThread("layoutIfNeeded");
    Ref<UIView> keep(this);
    if (needsLayout_) {
        // Cleared before the message, so a layoutSubviews that asks for layout again keeps its
        // request for the next call.
        needsLayout_ = false;
        objc::send(this, "layoutSubviews");
    }
    // Copied after this view's own layout, so subviews added there are laid out in the same pass.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void UIView::sizeToFit() {
    CGSize s = objc::send(this, "sizeThatFits:", bounds_.size).size();
    CGRect f = frame();
    f.size = s;
    setFrame(f);
}

// Shares the size change of this view among each subview's flexible parts, in proportion to their
// old lengths. Growing from 100 to 200 with a subview at 20, 60 wide, flexible in width and right
// margin: 60 + 20 = 80 shares 100, the width gains 75 to 135, and the remaining 25 falls to the
// right margin.
void UIView::resizeSubviews(CGSize oldSize) {
    if (!autoresizesSubviews_) return;
    CGSize now = bounds_.size;
    auto distribute = [](double delta, double lead, double size, double trail, bool fl, bool fs, bool ft,
                         double& outLead, double& outSize) {
        double total = (fl ? lead : 0) + (fs ? size : 0) + (ft ? trail : 0);
        int n = int(fl) + int(fs) + int(ft);
        outLead = lead;
        outSize = size;
        if (n == 0 || delta == 0) return;
        auto share = [&](bool flex, double part) {
            if (!flex) return 0.0;
            // With flexible parts all of length zero there is no proportion, so they share
            // equally: from 0 to 90 with three flexible parts, 30 each.
            return total > 0 ? delta * part / total : delta / n;
        };
        outLead = lead + share(fl, lead);
        outSize = size + share(fs, size);
    };
    for (auto& s : subviews_) {
        unsigned long m = s->autoresizing_;
        if (!m) continue;
        CGRect f = s->frame();
        double x, w, y, h;
        distribute(now.width - oldSize.width, f.minX(), f.size.width, oldSize.width - f.maxX(),
                   m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
                   m & UIViewAutoresizingFlexibleRightMargin, x, w);
        distribute(now.height - oldSize.height, f.minY(), f.size.height, oldSize.height - f.maxY(),
                   m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
                   m & UIViewAutoresizingFlexibleBottomMargin, y, h);
        // A shrinking superview could push a size below zero, so it stops at 0. setFrame in turn
        // resizes the subview's own subviews.
        s->setFrame({{x, y}, {std::max(0.0, w), std::max(0.0, h)}});
    }
}

// --- coordinates ---

namespace {
// Measures from the middle of the bounds, since that point lies on the centre. With bounds at (0,
// 100) sized 200 by 400 and centre (100, 200), the point (10, 110) becomes (10, 10), so the bounds
// origin acts as a scroll offset.
CGPoint toSuper(const UIView* v, CGPoint p) {
    CGRect b = v->bounds();
    CGPoint d{p.x - b.midX(), p.y - b.midY()};
    if (!CGAffineTransformIsIdentity(v->transform())) d = CGPointApplyAffineTransform(d, v->transform());
    return {v->center().x + d.x, v->center().y + d.y};
}
CGPoint fromSuper(const UIView* v, CGPoint p) {
    CGPoint d{p.x - v->center().x, p.y - v->center().y};
    if (!CGAffineTransformIsIdentity(v->transform()))
        d = CGPointApplyAffineTransform(d, CGAffineTransformInvert(v->transform()));
    CGRect b = v->bounds();
    return {d.x + b.midX(), d.y + b.midY()};
}
const UIView* rootOf(const UIView* v) {
    while (v->superview()) v = v->superview();
    return v;
}
// Into the space that the root of the tree lies in.
CGPoint toGlobal(const UIView* v, CGPoint p) {
    for (; v; v = v->superview()) p = toSuper(v, p);
    return p;
}
CGPoint fromGlobal(const UIView* v, CGPoint p) {
    std::vector<const UIView*> chain;
    for (; v; v = v->superview()) chain.push_back(v);
    // Each step expects a point in the superview's space, so the chain collected upwards is walked
    // from the root down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuper(*it, p);
    return p;
}
// A null view in a conversion stands for the window, or for the root of a tree outside one.
const UIView* resolve(const UIView* self, const UIView* other) {
    if (other) return other;
    if (UIWindow* w = self->window()) return w;
    return rootOf(self);
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint p, const UIView* to) const {
    return fromGlobal(resolve(this, to), toGlobal(this, p));
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* from) const {
    return fromGlobal(this, toGlobal(resolve(this, from), p));
}

CGRect UIView::convertRectToView(CGRect r, const UIView* to) const {
    // Under a rotation the extremes can fall on other corners, so all four are converted and the
    // upright box around them is returned.
    CGPoint a = convertPointToView(r.origin, to), b = convertPointToView({r.maxX(), r.maxY()}, to);
    CGPoint c = convertPointToView({r.maxX(), r.minY()}, to), d = convertPointToView({r.minX(), r.maxY()}, to);
    double x0 = std::min({a.x, b.x, c.x, d.x}), y0 = std::min({a.y, b.y, c.y, d.y});
    double x1 = std::max({a.x, b.x, c.x, d.x}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGRect UIView::convertRectFromView(CGRect r, const UIView* from) const {
    return resolve(this, from)->convertRectToView(r, this);
}

// --- events ---

Value UIView::hitTestWithEvent(CGPoint p, const Value& event) {
    // An empty result here shuts out the whole subtree, so a visible subview of a hidden view gets
    // no touches either.
    if (hidden_ || !userInteraction_ || alpha_ < 0.01) return Value();
    // Subviews aren't asked when the point is outside, so parts that stick out of this view get no
    // touches unless pointInside is overridden.
    if (!objc::send(this, "pointInside:withEvent:", p, event).toBool()) return Value();
    auto subs = subviews_;
    // The last subview is frontmost, so it is asked first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        Value hit = objc::send(*it, "hitTest:withEvent:", fromSuper(it->get(), p), event);
        if (hit.isObject()) return hit;
    }
    return Value(static_cast<objc::Object*>(this));
}

bool UIView::pointInsideWithEvent(CGPoint p, const Value&) { return bounds_.contains(p); }

Value UIView::gestureRecognizersArray() const {
    if (recognizers_.empty()) return Value();
    std::vector<Value> items(recognizers_.begin(), recognizers_.end());
    return foundation::NSArray::create(std::move(items));
}

void UIView::addGestureRecognizer(const Ref<UIGestureRecognizer>& g) {
    if (!g) return;
    // A recognizer belongs to one view at a time, so it leaves its old one first; adding it twice
    // here keeps a single entry.
    if (UIView* old = g->view(); old && old != this) old->removeGestureRecognizer(g.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), g) == recognizers_.end()) recognizers_.push_back(g);
    g->setView(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* g) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), g);
    if (it == recognizers_.end()) return;
    (*it)->setView(nullptr);
    recognizers_.erase(it);
}

Value UIView::nextResponder() {
    // A view with a living controller passes on to it, not to the superview; the reference is
    // weak, so a controller that has gone is skipped.
    if (auto vc = controller_.lock()) return Value(vc);
    return Value(static_cast<objc::Object*>(superview_));
}

UIViewController* UIView::viewController() const { return controller_.lock().get(); }
void UIView::setViewController(UIViewController* vc) { controller_ = vc; }

std::string UIView::treeLabel() const { return objc::className(this); }

// --- registration ---

void registerViewClass() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<CALayer>("CALayer", "NSObject")
        .method<&CALayer::cornerRadius>("cornerRadius")
        .method<&CALayer::setCornerRadius>("setCornerRadius:")
        .method<&CALayer::masksToBounds>("masksToBounds")
        .method<&CALayer::setMasksToBounds>("setMasksToBounds:");
    objc::ClassBuilder<UIView>("UIView", "UIResponder")
        .method("initWithFrame:",
                [](Object* self, SEL, Args a) {
                    // Written by hand because init must return self; a call without arguments
                    // counts as an empty frame.
                    if (auto* v = dynamic_cast<UIView*>(self)) v->initWithFrame(a.empty() ? CGRect{} : a[0].rect());
                    return Value(self);
                })
        .method<&UIView::frame>("frame")
        .method<&UIView::setFrame>("setFrame:")
        .method<&UIView::bounds>("bounds")
        .method<&UIView::setBounds>("setBounds:")
        .method<&UIView::center>("center")
        .method<&UIView::setCenter>("setCenter:")
        .method("transform",
                [](Object* self, SEL, Args) -> Value {
                    // Transforms cross the runtime boxed in an object, hence the handwritten
                    // getter and setter.
                    auto* v = dynamic_cast<UIView*>(self);
                    return v ? Value(CGAffineTransformBox::create(v->transform())) : Value();
                })
        .method("setTransform:",
                [](Object* self, SEL, Args a) {
                    if (auto* v = dynamic_cast<UIView*>(self))
                        v->setTransform(CGAffineTransformBox::from(a.empty() ? Value() : a[0]));
                    return Value();
                })
        .method<&UIView::alpha>("alpha")
        .method<&UIView::setAlpha>("setAlpha:")
        .method<&UIView::isHidden>("isHidden")
        .method<&UIView::setHidden>("setHidden:")
        .method<&UIView::isOpaque>("isOpaque")
        .method<&UIView::setOpaque>("setOpaque:")
        .method<&UIView::backgroundColor>("backgroundColor")
        .method<&UIView::setBackgroundColor>("setBackgroundColor:")
        .method<&UIView::clipsToBounds>("clipsToBounds")
        .method<&UIView::setClipsToBounds>("setClipsToBounds:")
        .method<&UIView::layer>("layer")
        .method<&UIView::tag>("tag")
        .method<&UIView::setTag>("setTag:")
        .method<&UIView::isUserInteractionEnabled>("isUserInteractionEnabled")
        .method<&UIView::setUserInteractionEnabled>("setUserInteractionEnabled:")
        .method<&UIView::autoresizingMask>("autoresizingMask")
        .method<&UIView::setAutoresizingMask>("setAutoresizingMask:")
        .method<&UIView::autoresizesSubviews>("autoresizesSubviews")
        .method<&UIView::setAutoresizesSubviews>("setAutoresizesSubviews:")
        .method<&UIView::superview>("superview")
        .method<&UIView::subviewsArray>("subviews")
        .method<&UIView::addSubview>("addSubview:")
        .method<&UIView::insertSubviewAtIndex>("insertSubview:atIndex:")
        .method<&UIView::insertSubviewBelowSubview>("insertSubview:belowSubview:")
        .method<&UIView::bringSubviewToFront>("bringSubviewToFront:")
        .method<&UIView::removeFromSuperview>("removeFromSuperview")
        .method<&UIView::isDescendantOfView>("isDescendantOfView:")
        .method<&UIView::viewWithTag>("viewWithTag:")
        .method<&UIView::window>("window")
        .method<&UIView::setNeedsLayout>("setNeedsLayout")
        .method<&UIView::setNeedsDisplay>("setNeedsDisplay")
        .method<&UIView::setNeedsDisplayInRect>("setNeedsDisplayInRect:")
        .method<&UIView::layoutIfNeeded>("layoutIfNeeded")
        .method<&UIView::layoutSubviews>("layoutSubviews")
        .method<&UIView::drawRect>("drawRect:")
        .method<&UIView::sizeThatFits>("sizeThatFits:")
        .method<&UIView::sizeToFit>("sizeToFit")
        .method<&UIView::didMoveToWindow>("didMoveToWindow")
        .method<&UIView::didMoveToSuperview>("didMoveToSuperview")
        .method<&UIView::willMoveToSuperview>("willMoveToSuperview:")
        .method<&UIView::convertPointToView>("convertPoint:toView:")
        .method<&UIView::convertPointFromView>("convertPoint:fromView:")
        .method<&UIView::convertRectToView>("convertRect:toView:")
        .method<&UIView::convertRectFromView>("convertRect:fromView:")
        .method<&UIView::hitTestWithEvent>("hitTest:withEvent:")
        .method<&UIView::pointInsideWithEvent>("pointInside:withEvent:")
        .method<&UIView::gestureRecognizersArray>("gestureRecognizers")
        .method<&UIView::addGestureRecognizer>("addGestureRecognizer:")
        .method<&UIView::removeGestureRecognizer>("removeGestureRecognizer:");
}

}  // namespace uikit
