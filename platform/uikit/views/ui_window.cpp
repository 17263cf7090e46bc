/*
 * Keeps one process-wide screen state, the device kind and orientation, and computes window and
 * view frames from it on demand. A window swaps its root controller's view in and out, and the
 * shared application remembers windows through weak references, so dropping a window elsewhere is
 * enough to end it. Rotation ties these together: the controllers are asked and told by message,
 * the state changes, then the frames are recomputed from it. Appearance messages depend on which
 * window is key, so setting a root before or after the window becomes key sends them at different
 * moments. The last function exposes the classes to the runtime.
 */
#include "uikit/views/ui_window.h"

#include <algorithm>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/controllers/ui_view_controller.h"
#include "uikit/main_thread.h"

namespace uikit {

namespace {
struct ScreenState {
    UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone;
    UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait;
};
// A function-local static is built at first use, so a call made during static initialisation
// already finds the defaults.
ScreenState& screen() {
    static ScreenState s;
    return s;
}
}  // namespace

void Screen::configure(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation) {
    screen().idiom = idiom;
    screen().orientation = orientation;
}
UIUserInterfaceIdiom Screen::idiom() { return screen().idiom; }
UIInterfaceOrientation Screen::orientation() { return screen().orientation; }
void Screen::setOrientation(UIInterfaceOrientation o) { screen().orientation = o; }
CGSize Screen::portraitSize() { return idiom() == UIUserInterfaceIdiomPad ? CGSize{768, 1024} : CGSize{320, 480}; }
// The size is stored for portrait only and swapped here: a phone gives 320x480 in portrait and
// 480x320 in landscape.
CGRect Screen::bounds() {
    CGSize s = portraitSize();
    if (UIInterfaceOrientationIsLandscape(orientation())) std::swap(s.width, s.height);
    return {{0, 0}, s};
}
// The status bar takes 20 points from the top in either orientation: a phone gets {0, 20, 320,
// 460} in portrait and {0, 20, 480, 300} in landscape.
CGRect Screen::applicationFrame() {
    CGRect b = bounds();
    return {{0, kStatusBarHeight}, {b.size.width, b.size.height - kStatusBarHeight}};
}

// Asks by message instead of reading Screen::idiom(), so a replaced `currentDevice` or
// `userInterfaceIdiom` decides the result. A device that does not respond to the selector counts
// as no iPad.
bool isPad() {
    objc::Value device = objc::sendClass("UIDevice", "currentDevice");
    return objc::respondsTo(device, "userInterfaceIdiom") && objc::send(device, "userInterfaceIdiom").toInt() == 1;
}

// --- UIWindow ---

UIWindow::UIWindow() = default;
UIWindow::UIWindow(CGRect frame) : UIView(frame) {}
Ref<UIWindow> UIWindow::create(CGRect frame) { return objc::make<UIWindow>(frame); }

UIViewController* UIWindow::rootViewController() const { return root_.get(); }

// Setting the same controller again does nothing, and null just empties the window. Appearance
// messages go out only while this window is key; otherwise makeKeyAndVisible sends them later for
// the root.
void UIWindow::setRootViewController(const Ref<UIViewController>& vc) {
    if (root_ == vc) return;
    bool shown = isKeyWindow();
    if (root_) {
        if (shown) UIViewController::sendWillAppearance(root_.get(), false, false);
        // The check keeps a view from being loaded merely to be removed.
        if (root_->isViewLoaded()) root_->view()->removeFromSuperview();
        if (shown) UIViewController::sendDidAppearance(root_.get(), false, false);
    }
    root_ = vc;
    if (!vc) return;
    UIView* v = vc->view();
    v->setFrame(Screen::applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (shown) UIViewController::sendWillAppearance(vc.get(), true, false);
    // Index 0 puts the root view behind the other subviews, so whatever already lies over the
    // window stays on top.
    insertSubviewAtIndex(Ref<UIView>(v), 0);
    v->layoutIfNeeded();
    if (shown) UIViewController::sendDidAppearance(vc.get(), true, false);
}

void UIWindow::makeKeyAndVisible() {
    assertMainThread("makeKeyAndVisible");
    auto* app = UIApplication::sharedApplication();
    // Must be read before setKeyWindow, after which isKeyWindow() is true and the root would never
    // get its appearance messages. A second call on the key window sends none.
    bool wasKey = isKeyWindow();
    app->addWindow(this);
    app->setKeyWindow(this);
    setHidden(false);
    if (!wasKey && root_) {
        UIViewController::sendWillAppearance(root_.get(), true, false);
        UIViewController::sendDidAppearance(root_.get(), true, false);
    }
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow() == this; }

// The responder chain goes from the window straight to the application.
Value UIWindow::nextResponder() { return Value(static_cast<objc::Object*>(UIApplication::sharedApplication())); }

void UIWindow::adoptScreenSize() { setFrame(Screen::bounds()); }

// --- UIApplication ---

UIApplication* UIApplication::sharedApplication() {
    static UIApplication* app = [] {
        auto* a = new UIApplication();  // owned by the process, never freed
        return a;
    }();
    return app;
}

// The reference taken by lock() ends on return, so the caller gets a pointer that owns nothing and
// must retain the window if messages could release it. Null once the window is gone.
UIWindow* UIApplication::keyWindow() const { return key_.lock().get(); }
void UIApplication::setKeyWindow(UIWindow* w) { key_ = w; }

// Entries of freed windows are dropped first, then a window already listed is left in its place,
// so the list keeps the order of first registration.
void UIApplication::addWindow(UIWindow* w) {
    std::erase_if(windows_, [](const WeakRef<UIWindow>& r) { return r.expired(); });
    for (auto& r : windows_)
        if (r.refersTo(w)) return;
    windows_.emplace_back(w);
}

namespace {
// The controllers that see a rotation: the root, its visible children, and
// what is presented over them.
void collectRotating(UIViewController* vc, std::vector<Ref<UIViewController>>& out) {
    // Null ends the recursion, which lets callers pass a missing root or presented controller
    // directly.
    if (!vc) return;
    out.emplace_back(vc);
    for (auto* c : vc->visibleChildren()) collectRotating(c, out);
    collectRotating(vc->presentedViewController(), out);
}
}  // namespace

// Also returns false, with nothing sent, when there is no key window or the orientation is already
// `o`.
bool UIApplication::rotateTo(UIInterfaceOrientation o, double duration) {
    UIWindow* w = keyWindow();
    UIInterfaceOrientation old = Screen::orientation();
    if (!w || o == old) return false;
    // Handlers called below may drop the window or controllers. The strong references keep them
    // alive, and the list collected once makes the "will" and "did" messages reach the same
    // controllers.
    Ref<UIWindow> keep(w);
    std::vector<Ref<UIViewController>> vcs;
    collectRotating(w->rootViewController(), vcs);
    // The controller the user looks at decides.
    UIViewController* top = nullptr;
    // Follows the chain of presentations to its end: if the root presents A and A presents B, B
    // alone is asked.
    for (auto* p = w->rootViewController(); p; p = p->presentedViewController()) top = p;
    if (top && !objc::send(top, "shouldAutorotateToInterfaceOrientation:", long{o}).toBool()) return false;
    for (auto& vc : vcs) objc::send(vc, "willRotateToInterfaceOrientation:duration:", long{o}, duration);
    // Comes after the "will" messages, whose handlers still see the old orientation, and before
    // the resizing, which reads the new one through Screen::bounds() and applicationFrame().
    Screen::setOrientation(o);
    for (auto& r : windows_)
        if (auto win = r.lock()) win->adoptScreenSize();
    if (auto* root = w->rootViewController()) root->view()->setFrame(Screen::applicationFrame());
    // Presented views are sized separately, and those not yet loaded are skipped instead of being
    // loaded here.
    for (auto& vc : vcs)
        if (auto* p = vc->presentedViewController(); p && p->isViewLoaded())
            p->view()->setFrame(Screen::applicationFrame());
    w->layoutIfNeeded();
    // Sent after layout, so handlers find the final frames; the argument is the orientation left
    // behind.
    for (auto& vc : vcs) objc::send(vc, "didRotateFromInterfaceOrientation:", long{old});
    return true;
}

// --- UIScreen, UIDevice ---

UIScreen* UIScreen::mainScreen() {
    static UIScreen* s = [] {
        auto* x = new UIScreen();
        return x;
    }();
    return s;
}

UIDevice* UIDevice::currentDevice() {
    static UIDevice* d = [] {
        auto* x = new UIDevice();
        return x;
    }();
    return d;
}

// Reads the configured kind directly, unlike isPad(), so replacing `userInterfaceIdiom` does not
// change the model.
std::string UIDevice::model() const { return Screen::idiom() == UIUserInterfaceIdiomPad ? "iPad" : "iPhone"; }

void registerWindowClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<UIWindow>("UIWindow", "UIView")
        .method<&UIWindow::rootViewController>("rootViewController")
        .method<&UIWindow::setRootViewController>("setRootViewController:")
        .method<&UIWindow::makeKeyAndVisible>("makeKeyAndVisible")
        .method<&UIWindow::isKeyWindow>("isKeyWindow");
    objc::ClassBuilder<UIApplication>("UIApplication", "UIResponder")
        .classMethod("sharedApplication",
                     [](Object*, SEL, Args) { return Value(static_cast<Object*>(UIApplication::sharedApplication())); })
        .method<&UIApplication::keyWindow>("keyWindow")
        .method("windows",
                [](Object* self, SEL, Args) -> Value {
                    // Locks each weak entry and leaves out windows already freed, so the array
                    // holds live windows only.
                    std::vector<Value> items;
                    if (auto* app = dynamic_cast<UIApplication*>(self))
                        for (auto& w : app->windows())
                            if (auto s = w.lock()) items.emplace_back(s);
                    return foundation::NSArray::create(std::move(items));
                })
        .method<&UIApplication::statusBarOrientation>("statusBarOrientation")
        .method<&UIApplication::isNetworkActivityIndicatorVisible>("isNetworkActivityIndicatorVisible")
        .method<&UIApplication::setNetworkActivityIndicatorVisible>("setNetworkActivityIndicatorVisible:");
    objc::ClassBuilder<UIScreen>("UIScreen", "NSObject")
        .classMethod("mainScreen",
                     [](Object*, SEL, Args) { return Value(static_cast<Object*>(UIScreen::mainScreen())); })
        .method<&UIScreen::bounds>("bounds")
        .method<&UIScreen::applicationFrame>("applicationFrame")
        .method<&UIScreen::scale>("scale");
    objc::ClassBuilder<UIDevice>("UIDevice", "NSObject")
        .classMethod("currentDevice",
                     [](Object*, SEL, Args) { return Value(static_cast<Object*>(UIDevice::currentDevice())); })
        .method<&UIDevice::userInterfaceIdiom>("userInterfaceIdiom")
        .method<&UIDevice::orientation>("orientation")
        .method<&UIDevice::model>("model")
        .method<&UIDevice::systemVersion>("systemVersion");
}

}  // namespace uikit
