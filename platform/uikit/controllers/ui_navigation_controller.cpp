/*
 * Pushes, pops and replacements of the stack all come down to transition(), which swaps the stack,
 * mends the parent links, exchanges the top views and sends the appearance messages. Until the
 * view is loaded only the stack and the links change; loadView later builds the bars and catches
 * up from the stack. Navigation items flow from the whole stack to the bar, toolbar items from the
 * top controller alone, and layoutContent then divides the height among the three subviews. Those
 * subviews are null before loadView, so the accessors load the view first and the hiding setters
 * check for it.
 */
#include "uikit/animation/animation.h"
#include "uikit/controllers/ui_navigation_controller.h"

#include <algorithm>

#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/views/ui_window.h"
#include "uikit/main_thread.h"

namespace uikit {

namespace {
// Shared by both bars; loadView and layoutContent must use the same value or the content would
// overlap a bar or leave a gap.
constexpr double kBarHeight = 44;

// Adds nothing to UIView but a class of its own, registered below with the runtime under the same
// name.
class UILayoutContainerView : public UIView {};
class UINavigationTransitionView : public UIView {};
}  // namespace

UINavigationController::UINavigationController() = default;
UINavigationController::UINavigationController(const Ref<UIViewController>& root) {
    // No transition here: it would retain and free the unfinished controller.
    if (root) {
        stack_.push_back(root);
        root->setParentViewController(this);
    }
}

Ref<UINavigationController> UINavigationController::create(const Ref<UIViewController>& root) {
    return objc::make<UINavigationController>(root);
}

void UINavigationController::initWithRootViewController(const Ref<UIViewController>& root) {
    if (root) setStack({root}, false);
}

// Builds the container and then brings it up to date with whatever was pushed before loading,
// since transition() leaves the views alone until now.
void UINavigationController::loadView() {
    CGRect f = Screen::applicationFrame();
    auto v = objc::make<UILayoutContainerView>();
    v->setFrame(f);
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    double w = f.size.width, h = f.size.height;
    bar_ = UINavigationBar::create({{0, 0}, {w, kBarHeight}});
    Ref<UINavigationController> self(this);
    // The controller owns the bar and the bar owns the handler, so a strong reference here would
    // form a cycle and neither would be freed.
    WeakRef<UINavigationController> weak(this);
    bar_->setBackHandler([weak] {
        if (auto nc = weak.lock()) objc::send(nc, "popViewControllerAnimated:", true);
    });
    transitionView_ = objc::make<UINavigationTransitionView>();
    transitionView_->setFrame({{0, kBarHeight}, {w, h - kBarHeight}});
    transitionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    transitionView_->setClipsToBounds(true);
    toolbar_ = objc::make<UIToolbar>();
    toolbar_->setFrame({{0, h - kBarHeight}, {w, kBarHeight}});
    toolbar_->setHidden(true);
    // The bars go in after the transition view, so they lie above it.
    v->addSubview(transitionView_);
    v->addSubview(bar_);
    v->addSubview(toolbar_);
    // Must come before refreshToolbar: layoutContent returns at once while view_ is null, and the
    // frames would stay as first built.
    setView(v);
    std::vector<Ref<UINavigationItem>> items;
    for (auto& vc : stack_) items.emplace_back(vc->navigationItem());
    bar_->setItemList(std::move(items));
    if (auto* top = topViewController()) {
        // Loads the top controller's view as well. No appearance messages go out here; they reach
        // the top through visibleChildren when this controller itself is shown.
        UIView* tv = top->view();
        tv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        transitionView_->addSubview(Ref<UIView>(tv));
    }
    refreshToolbar();
}

// Called for its side effect: view() runs loadView if needed, which fills bar_, toolbar_ and
// transitionView_.
void UINavigationController::ensureViews() { view(); }

// The appearance messages recurse through this list, so controllers covered by the top get none.
std::vector<UIViewController*> UINavigationController::visibleChildren() const {
    if (stack_.empty()) return {};
    return {stack_.back().get()};
}

Value UINavigationController::viewControllers() const {
    std::vector<Value> v(stack_.begin(), stack_.end());
    return foundation::NSArray::create(std::move(v));
}

// A value that is not an array gives an empty list and so clears the stack; elements that are not
// view controllers are dropped.
void UINavigationController::setViewControllersAnimated(const Value& vcs, bool animated) {
    std::vector<Ref<UIViewController>> list;
    if (auto* a = vcs.as<foundation::NSArray>())
        for (auto& v : a->items())
            if (auto vc = v.ref<UIViewController>()) list.push_back(vc);
    setStack(std::move(list), animated);
}

void UINavigationController::setStack(std::vector<Ref<UIViewController>> vcs, bool animated) {
    // A controller appears at most once.
    std::vector<Ref<UIViewController>> unique;
    // The first occurrence wins, which can change the top: {A, B, A} becomes {A, B} with B on top.
    // Nulls are dropped, so code that reads the stack need not test for them.
    for (auto& vc : vcs)
        if (vc && std::find(unique.begin(), unique.end(), vc) == unique.end()) unique.push_back(vc);
    transition(std::move(unique), animated);
}

void UINavigationController::pushViewControllerAnimated(const Ref<UIViewController>& vc, bool animated) {
    assertMainThread("pushViewController:animated:");
    // Pushing null or a controller already on the stack does nothing, and neither does pushing one
    // that belongs to another parent.
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    if (vc->parentViewController() && vc->parentViewController() != this) return;
    auto next = stack_;
    next.push_back(vc);
    transition(std::move(next), animated);
}

Value UINavigationController::popViewControllerAnimated(bool animated) {
    assertMainThread("popViewControllerAnimated:");
    // The root cannot be popped: with one controller or none the stack stays as it is and the
    // result is empty.
    if (stack_.size() < 2) return Value();
    Ref<UIViewController> top = stack_.back();
    auto next = stack_;
    next.pop_back();
    transition(std::move(next), animated);
    return Value(top);
}

Value UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return Value();
    // With only the root on the stack this returns an empty array, not an empty value.
    return popToViewControllerAnimated(stack_.front().get(), animated);
}

Value UINavigationController::popToViewControllerAnimated(UIViewController* vc, bool animated) {
    assertMainThread("popToViewController:animated:");
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    if (it == stack_.end()) return Value();
    // For a stack {A, B, C, D} and a pop to B, popped is {C, D} and next is {A, B}. A controller
    // not on the stack changes nothing and gives an empty value.
    std::vector<Value> popped(it + 1, stack_.end());
    std::vector<Ref<UIViewController>> next(stack_.begin(), it + 1);
    transition(std::move(next), animated);
    return foundation::NSArray::create(std::move(popped));
}

UIViewController* UINavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back().get();
}

UIViewController* UINavigationController::visibleViewController() const {
    if (auto* p = presentedViewController()) return p;
    return topViewController();
}

void UINavigationController::transition(std::vector<Ref<UIViewController>> next, bool animated) {
    // The messages below run outside code that may drop the last other reference to this
    // controller.
    Ref<UINavigationController> keep(this);
    Ref<UIViewController> oldTop = stack_.empty() ? nullptr : stack_.back();
    Ref<UIViewController> newTop = next.empty() ? nullptr : next.back();
    // The new stack is in place before any message goes out, so handlers already see it. The old
    // list keeps removed controllers alive meanwhile.
    auto old = std::move(stack_);
    stack_ = std::move(next);
    // A removed controller loses its parent only if that is still this one; a link to another
    // parent is left alone.
    for (auto& vc : old)
        if (std::find(stack_.begin(), stack_.end(), vc) == stack_.end() && vc->parentViewController() == this)
            vc->setParentViewController(nullptr);
    for (auto& vc : stack_) vc->setParentViewController(this);
    if (!isViewLoaded()) return;  // the views are built when the view loads
    bool onScreen = view()->window() != nullptr;
    // Only the top matters here. Going from {A, B, C} to {A, C} sends no messages and moves no
    // view, yet the bar below still needs its items rebuilt, as the item under the top is new.
    bool changed = oldTop != newTop;
    if (changed && onScreen) {
        if (oldTop) sendWillAppearance(oldTop.get(), false, animated);
        if (newTop) sendWillAppearance(newTop.get(), true, animated);
    }
    if (changed) {
        // Checks isViewLoaded first so that a view is not loaded just to be removed, and the
        // superview so that a view since moved elsewhere stays there.
        if (oldTop && oldTop->isViewLoaded() && oldTop->view()->superview() == transitionView_.get())
            oldTop->view()->removeFromSuperview();
        if (newTop) {
            UIView* v = newTop->view();
            v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            transitionView_->addSubview(Ref<UIView>(v));
        }
    }
    std::vector<Ref<UINavigationItem>> items;
    for (auto& vc : stack_) items.emplace_back(vc->navigationItem());
    bar_->setItemList(std::move(items));
    refreshToolbar();
    if (changed && onScreen) {
        // The closure holds both controllers, so a popped one lives until its viewDidDisappear:,
        // and it holds the transition token for as long as the closure itself exists. When
        // animated, only these last messages are delayed; the views have already changed places.
        auto finish = [oldTop, newTop, animated, moving = animation::beginTransition("a navigation transition")] {
            if (oldTop) sendDidAppearance(oldTop.get(), false, animated);
            if (newTop) sendDidAppearance(newTop.get(), true, animated);
        };
        if (animated) foundation::RunLoop::main().post(finish, kTransitionDuration);
        else finish();
    }
}

UINavigationBar* UINavigationController::navigationBar() {
    ensureViews();
    return bar_.get();
}

UIToolbar* UINavigationController::toolbar() {
    ensureViews();
    return toolbar_.get();
}

UIView* UINavigationController::transitionView() {
    ensureViews();
    return transitionView_.get();
}

void UINavigationController::setToolbarHiddenAnimated(bool h, bool) {
    toolbarHidden_ = h;
    // Before loading only the flag is kept; loadView ends with refreshToolbar, which applies it.
    if (isViewLoaded()) refreshToolbar();
}

void UINavigationController::setNavigationBarHiddenAnimated(bool h, bool) {
    barHidden_ = h;
    if (isViewLoaded()) layoutContent();
}

void UINavigationController::refreshToolbar() {
    // Also reached from setToolbarItemsAnimated, possibly before the view is loaded.
    if (!toolbar_) return;
    UIViewController* top = topViewController();
    std::vector<Ref<UIBarButtonItem>> items;
    if (top) items = top->toolbarItemList();
    toolbar_->setItemList(std::move(items));
    layoutContent();
}

void UINavigationController::layoutContent() {
    if (!view_) return;
    CGRect b = view_->bounds();
    UIViewController* top = topViewController();
    // The top controller can hide the toolbar for itself without touching toolbarHidden_, so it
    // returns when that controller is popped.
    bool showToolbar = !toolbarHidden_ && !(top && top->hidesBottomBarWhenPushed());
    bar_->setHidden(barHidden_);
    bar_->setFrame({{0, 0}, {b.size.width, kBarHeight}});
    toolbar_->setHidden(!showToolbar);
    toolbar_->setFrame({{0, b.size.height - kBarHeight}, {b.size.width, kBarHeight}});
    double y = barHidden_ ? 0 : kBarHeight;
    double bottom = showToolbar ? b.size.height - kBarHeight : b.size.height;
    // With bounds 320 by 460 and both bars shown, y is 44 and bottom 416, leaving a height of 372.
    // Without the toolbar it is 416, and without either bar the full 460.
    transitionView_->setFrame({{0, y}, {b.size.width, bottom - y}});
    // Uses bounds, not frame: the child is placed in the transition view's own coordinates, where
    // the offset y must not count again.
    if (top && top->isViewLoaded()) top->view()->setFrame(transitionView_->bounds());
    toolbar_->layoutSubviews();
}

bool UINavigationController::shouldAutorotateToInterfaceOrientation(long o) {
    // Sent as a message so that the top controller's own answer decides; an empty stack falls back
    // to the base rule.
    if (auto* top = topViewController()) return objc::send(top, "shouldAutorotateToInterfaceOrientation:", o).toBool();
    return UIViewController::shouldAutorotateToInterfaceOrientation(o);
}

void registerNavigationControllerClass() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<UILayoutContainerView>("UILayoutContainerView", "UIView");
    objc::ClassBuilder<UINavigationTransitionView>("UINavigationTransitionView", "UIView");
    objc::ClassBuilder<UINavigationController>("UINavigationController", "UIViewController")
        .method("initWithRootViewController:",
                [](Object* self, SEL, Args a) {
                    if (auto* nc = dynamic_cast<UINavigationController*>(self); nc && !a.empty())
                        nc->initWithRootViewController(a[0].ref<UIViewController>());
                    // Returns the receiver, as an Objective-C init method does, even when no root
                    // was given.
                    return Value(self);
                })
        .method<&UINavigationController::viewControllers>("viewControllers")
        .method<&UINavigationController::setViewControllers>("setViewControllers:")
        .method<&UINavigationController::setViewControllersAnimated>("setViewControllers:animated:")
        .method<&UINavigationController::pushViewControllerAnimated>("pushViewController:animated:")
        .method<&UINavigationController::popViewControllerAnimated>("popViewControllerAnimated:")
        .method<&UINavigationController::popToRootViewControllerAnimated>("popToRootViewControllerAnimated:")
        .method<&UINavigationController::popToViewControllerAnimated>("popToViewController:animated:")
        .method<&UINavigationController::topViewController>("topViewController")
        .method<&UINavigationController::visibleViewController>("visibleViewController")
        .method<&UINavigationController::navigationBar>("navigationBar")
        .method<&UINavigationController::toolbar>("toolbar")
        .method<&UINavigationController::isToolbarHidden>("isToolbarHidden")
        .method<&UINavigationController::setToolbarHidden>("setToolbarHidden:")
        .method<&UINavigationController::setToolbarHiddenAnimated>("setToolbarHidden:animated:")
        .method<&UINavigationController::isNavigationBarHidden>("isNavigationBarHidden")
        .method<&UINavigationController::setNavigationBarHidden>("setNavigationBarHidden:")
        .method<&UINavigationController::setNavigationBarHiddenAnimated>("setNavigationBarHidden:animated:")
        .ivar<&UINavigationController::transitionView_>("_transitionView")
        .ivar<&UINavigationController::bar_>("_navigationBar")
        .ivar<&UINavigationController::toolbar_>("_toolbar");
}

}  // namespace uikit
