/*
 * Loads a controller's view on demand, passes appearance calls down through visible children, and
 * presents or dismisses one controller over another. Presentation state lives on the outermost
 * parent, so a request from a nested child acts on the whole container. Both directions refuse
 * while a transition runs, send the will calls, change the window's subviews, and leave the rest
 * to a finish closure that clears the busy flag, sends the did calls and runs the completion.
 */
#include "uikit/animation/animation.h"
#include "uikit/controllers/ui_view_controller.h"

#include <cstdio>

#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/views/ui_window.h"
#include "uikit/main_thread.h"

namespace uikit {

UIViewController::UIViewController() = default;
// The view may outlive this controller or already belong to another one, so its back pointer is
// cleared only while it still points here.
UIViewController::~UIViewController() {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
}
Ref<UIViewController> UIViewController::create() { return objc::make<UIViewController>(); }

// Loading may re-enter: a `loadView` that asks for view() gets what is set so far, perhaps null,
// because `loading_` stops a second load. An override that sets no view falls back to the base
// version. The flag drops before `viewDidLoad`, by which time `view_` is set, so that method can
// call view().
UIView* UIViewController::view() {
    if (!view_ && !loading_) {
        Ref<UIViewController> keep(this);
        loading_ = true;
        objc::send(this, "loadView");
        if (!view_) UIViewController::loadView();
        loading_ = false;
        objc::send(this, "viewDidLoad");
    }
    return view_.get();
}

// The old view lets go of this controller before the new one is bound, so two views do not name
// the same controller. Passing null unloads the view; the next view() then loads again and sends
// `viewDidLoad` again.
void UIViewController::setView(const Ref<UIView>& v) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = v;
    if (v) v->setViewController(this);
}

void UIViewController::loadView() {
    auto v = UIView::create(Screen::applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
}

// Writes both copies of the title: an item made earlier would otherwise keep the title it was
// built with.
void UIViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem()->setTitle(t);
}

UINavigationItem* UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = objc::make<UINavigationItem>(title_);
    return navigationItem_.get();
}

Value UIViewController::toolbarItems() const {
    return toolbarItems_.empty() ? Value() : barItemsToValue(toolbarItems_);
}
void UIViewController::setToolbarItems(const Value& items) { setToolbarItemsAnimated(items, false); }
void UIViewController::setToolbarItemsAnimated(const Value& items, bool) {
    toolbarItems_ = barItemsFromValue(items);
    if (auto* nc = navigationController(); nc && nc->topViewController() == this) nc->refreshToolbar();
}

UINavigationController* UIViewController::navigationController() const {
    for (auto* p = parentViewController(); p; p = p->parentViewController())
        if (auto* nc = dynamic_cast<UINavigationController*>(p)) return nc;
    return nullptr;
}

// Unlike navigationController(), this starts at the controller itself. The link is weak, so a
// popover that is gone is passed over and the search goes on upward.
UIPopoverController* UIViewController::popoverController() const {
    for (const UIViewController* c = this; c; c = c->parentViewController())
        if (auto p = c->popover_.lock()) return p.get();
    return nullptr;
}
void UIViewController::setPopoverController(UIPopoverController* p) { popover_ = p; }

// --- appearance ---

void UIViewController::sendWillAppearance(UIViewController* vc, bool appearing, bool animated) {
    // Asking for the view first loads it, so `viewDidLoad` comes before the first
    // `viewWillAppear:`. The parent hears before its children, and `keep` holds the controller in
    // case a handler drops the last reference to it.
    if (!vc) return;
    Ref<UIViewController> keep(vc);
    vc->view();
    objc::send(vc, appearing ? "viewWillAppear:" : "viewWillDisappear:", animated);
    for (auto* c : vc->visibleChildren()) sendWillAppearance(c, appearing, animated);
}

void UIViewController::sendDidAppearance(UIViewController* vc, bool appearing, bool animated) {
    if (!vc) return;
    Ref<UIViewController> keep(vc);
    // Set before the message, so isVisible() already gives the new state inside `viewDidAppear:`
    // and `viewDidDisappear:`. During the will calls it still gives the old one.
    vc->visible_ = appearing;
    objc::send(vc, appearing ? "viewDidAppear:" : "viewDidDisappear:", animated);
    for (auto* c : vc->visibleChildren()) sendDidAppearance(c, appearing, animated);
}

// --- modal presentation ---

namespace {
// Follows containment, not presentation: for a controller inside a presented navigation controller
// the answer is that navigation controller, not the one that presented it.
UIViewController* outermost(UIViewController* vc) {
    while (vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}
void runCompletion(const std::function<void()>& f) {
    if (f) f();
}
}  // namespace

void UIViewController::presentViewControllerAnimatedCompletion(const Ref<UIViewController>& vc, bool animated,
                                                               std::function<void()> completion) {
    assertMainThread("presentViewController:animated:completion:");
    if (!vc) return;
    UIViewController* host = outermost(this);
    // While a presentation or dismissal animates the refusal is quiet: the
    // caller retries until the transition ends, as on the device.
    if (host->transitioning_) return;
    if (host->presented_) {
        std::fprintf(stderr, "uikit: %s cannot present %s while a presentation is in progress\n",
                     objc::className(host).c_str(), objc::className(vc.get()).c_str());
        return;
    }
    if (vc->presenting_.lock() || vc->parentViewController()) {
        std::fprintf(stderr, "uikit: %s is already shown\n", objc::className(vc.get()).c_str());
        return;
    }
    // isViewLoaded() is asked first so that a refused call does not load the host's view as a side
    // effect. No link or flag has changed up to here.
    UIWindow* w = host->isViewLoaded() ? host->view()->window() : nullptr;
    if (!w) {
        std::fprintf(stderr, "uikit: %s is not in a window and cannot present\n", objc::className(host).c_str());
        return;
    }
    Ref<UIViewController> keepHost(host);
    // The links and the flag are set before any appearance call, so a handler that presents or
    // dismisses on this host from `viewWillAppear:` meets `transitioning_` and is turned away.
    // `presented_` is the owning link and `presenting_` the weak one, so the pair forms no cycle.
    host->presented_ = vc;
    vc->presenting_ = host;
    host->transitioning_ = true;
    UIView* v = vc->view();
    v->setFrame(w->convertRectFromView(Screen::applicationFrame(), nullptr));
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    sendWillAppearance(vc.get(), true, animated);
    sendWillAppearance(host, false, animated);
    w->addSubview(Ref<UIView>(v));
    v->layoutIfNeeded();
    // The closure holds both controllers until the transition ends. The flag is cleared first so
    // that `viewDidAppear:` or the completion can dismiss at once; while it is set the request is
    // refused.
    auto finish = [host = keepHost, vc, animated, completion = std::move(completion),
                   moving = animation::beginTransition("the presentation of " + objc::className(vc.get()))] {
        host->transitioning_ = false;
        sendDidAppearance(vc.get(), true, animated);
        sendDidAppearance(host.get(), false, animated);
        runCompletion(completion);
    };
    // Animated, the did calls and the completion come later from the main run loop; otherwise they
    // have run by the time this method returns.
    if (animated) foundation::RunLoop::main().post(std::move(finish), 0.4);
    else finish();
}

void UIViewController::dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion) {
    assertMainThread("dismissViewControllerAnimated:completion:");
    UIViewController* host = outermost(this);
    // With A presenting B and B presenting C, asking A closes B and C together, asking B closes C
    // and leaves B, and asking C, which presents nothing, goes to its presenter B and closes C.
    if (!host->presented_) {
        // Asked of the presented controller (or a child of it): its presenter dismisses.
        auto presenter = host->presenting_.lock();
        if (!presenter) return;
        host = presenter.get();
    }
    if (host->transitioning_) {
        std::fprintf(stderr, "uikit: %s cannot dismiss during a transition\n", objc::className(host).c_str());
        return;
    }
    Ref<UIViewController> keepHost(host);
    // A local reference is needed: `presented_` is cleared below and may be the last thing that
    // keeps this controller alive.
    Ref<UIViewController> vc = host->presented_;
    // What the dismissed controller presents goes with it.
    if (vc->presented_) {
        // The inner controller goes first and without animation, so it gets both its disappearance
        // calls before the outer one gets its first.
        Ref<UIViewController> inner = vc->presented_;
        sendWillAppearance(inner.get(), false, false);
        if (inner->isViewLoaded()) inner->view()->removeFromSuperview();
        inner->presenting_ = nullptr;
        vc->presented_ = nullptr;
        sendDidAppearance(inner.get(), false, false);
    }
    host->transitioning_ = true;
    sendWillAppearance(vc.get(), false, animated);
    sendWillAppearance(host, true, animated);
    // The links are cut after the will calls, which can still read them. The view leaves the
    // window at once even when animated; just the did calls and the completion wait.
    host->presented_ = nullptr;
    vc->presenting_ = nullptr;
    if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
    auto finish = [host = keepHost, vc, animated, completion = std::move(completion),
                   moving = animation::beginTransition("the dismissal of " + objc::className(vc.get()))] {
        host->transitioning_ = false;
        sendDidAppearance(vc.get(), false, animated);
        sendDidAppearance(host.get(), true, animated);
        runCompletion(completion);
    };
    if (animated) foundation::RunLoop::main().post(std::move(finish), 0.4);
    else finish();
}

UIViewController* UIViewController::presentingViewController() const {
    for (const UIViewController* c = this; c; c = c->parentViewController())
        if (auto p = c->presenting_.lock()) return p.get();
    return nullptr;
}

bool UIViewController::shouldAutorotateToInterfaceOrientation(long o) {
    return isPad() || o == UIInterfaceOrientationPortrait;
}

Value UIViewController::nextResponder() {
    if (auto* p = parentViewController()) return Value(static_cast<objc::Object*>(p));
    if (auto* p = presentingViewController()) return Value(static_cast<objc::Object*>(p));
    if (view_ && view_->superview()) return Value(static_cast<objc::Object*>(view_->superview()));
    return Value();
}

namespace {
// A completion given through the runtime: an object that answers `invoke`.
std::function<void()> blockFrom(const Value& v) {
    // Anything but an object, nil included, gives an empty function, which runCompletion() skips.
    if (!v.isObject()) return {};
    return [v] { objc::send(v, "invoke"); };
}
}  // namespace

void registerViewControllerClass() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    // `loadView` and the appearance methods must stay registered under these selectors, since the
    // code above reaches them by name. `initWithNibName:bundle:` ignores both arguments.
    objc::ClassBuilder<UIViewController>("UIViewController", "UIResponder")
        .method("initWithNibName:bundle:", [](Object* self, SEL, Args) { return Value(self); })
        .method<&UIViewController::view>("view")
        .method<&UIViewController::setView>("setView:")
        .method<&UIViewController::isViewLoaded>("isViewLoaded")
        .method<&UIViewController::loadView>("loadView")
        .method<&UIViewController::viewDidLoad>("viewDidLoad")
        .method<&UIViewController::viewWillAppear>("viewWillAppear:")
        .method<&UIViewController::viewDidAppear>("viewDidAppear:")
        .method<&UIViewController::viewWillDisappear>("viewWillDisappear:")
        .method<&UIViewController::viewDidDisappear>("viewDidDisappear:")
        .method<&UIViewController::title>("title")
        .method<&UIViewController::setTitle>("setTitle:")
        .method<&UIViewController::navigationItem>("navigationItem")
        .method<&UIViewController::toolbarItems>("toolbarItems")
        .method<&UIViewController::setToolbarItems>("setToolbarItems:")
        .method<&UIViewController::setToolbarItemsAnimated>("setToolbarItems:animated:")
        .method<&UIViewController::hidesBottomBarWhenPushed>("hidesBottomBarWhenPushed")
        .method<&UIViewController::setHidesBottomBarWhenPushed>("setHidesBottomBarWhenPushed:")
        .method<&UIViewController::contentSizeForViewInPopover>("contentSizeForViewInPopover")
        .method<&UIViewController::setContentSizeForViewInPopover>("setContentSizeForViewInPopover:")
        .method<&UIViewController::parentViewController>("parentViewController")
        .method<&UIViewController::navigationController>("navigationController")
        .method<&UIViewController::popoverController>("popoverController")
        .ivar<&UIViewController::popover_>("_popoverController")
        .method("presentViewController:animated:completion:",
                [](Object* self, SEL, Args a) {
                    if (auto* vc = dynamic_cast<UIViewController*>(self); vc && a.size() >= 2)
                        vc->presentViewControllerAnimatedCompletion(a[0].ref<UIViewController>(), a[1].toBool(),
                                                                    blockFrom(a.size() > 2 ? a[2] : Value()));
                    return Value();
                })
        .method("dismissViewControllerAnimated:completion:",
                [](Object* self, SEL, Args a) {
                    if (auto* vc = dynamic_cast<UIViewController*>(self))
                        vc->dismissViewControllerAnimatedCompletion(!a.empty() && a[0].toBool(),
                                                                    blockFrom(a.size() > 1 ? a[1] : Value()));
                    return Value();
                })
        .method<&UIViewController::presentedViewController>("presentedViewController")
        .method<&UIViewController::presentingViewController>("presentingViewController")
        .method<&UIViewController::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
        .method<&UIViewController::willRotateToInterfaceOrientationDuration>(
            "willRotateToInterfaceOrientation:duration:")
        .method<&UIViewController::didRotateFromInterfaceOrientation>("didRotateFromInterfaceOrientation:");
}

}  // namespace uikit
