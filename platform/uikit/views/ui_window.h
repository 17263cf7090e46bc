#pragma once
// Windows, the application with its key window, the screen and the device.
// The device kind and orientation are start options (Screen::configure).
#include <vector>

#include "uikit/views/ui_view.h"

namespace uikit {

class UIViewController;

// The simulated screen: phone 320x480 points, iPad 768x1024, in portrait.
struct Screen {
    static void configure(UIUserInterfaceIdiom idiom,
                          UIInterfaceOrientation orientation = UIInterfaceOrientationPortrait);
    static UIUserInterfaceIdiom idiom();
    static UIInterfaceOrientation orientation();
    static void setOrientation(UIInterfaceOrientation o);
    static CGSize portraitSize();
    // The screen in the current orientation, and the part below the status bar.
    static CGRect bounds();
    static CGRect applicationFrame();
    static constexpr double kStatusBarHeight = 20;
};

class UIWindow : public UIView {
public:
    UIWindow();
    explicit UIWindow(CGRect frame);
    static Ref<UIWindow> create(CGRect frame);
    UIWindow* window() const override { return const_cast<UIWindow*>(this); }

    UIViewController* rootViewController() const;
    // Puts the controller's view in the window, sized to the application
    // frame, with the appearance calls when the window is visible.
    void setRootViewController(const Ref<UIViewController>& vc);
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    Value nextResponder() override;
    // Follows the screen's orientation: new size, root view resized.
    void adoptScreenSize();

private:
    Ref<UIViewController> root_;
};

class UIApplication : public UIResponder {
public:
    static UIApplication* sharedApplication();
    UIWindow* keyWindow() const;
    void setKeyWindow(UIWindow* w);
    const std::vector<WeakRef<UIWindow>>& windows() const { return windows_; }
    void addWindow(UIWindow* w);
    UIInterfaceOrientation statusBarOrientation() const { return Screen::orientation(); }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }

    // Turns the device: asks the visible controllers whether they turn,
    // tells them before and after, resizes the windows. Returns false
    // when the top controller refuses the orientation.
    bool rotateTo(UIInterfaceOrientation o, double duration = 0.4);

private:
    WeakRef<UIWindow> key_;
    std::vector<WeakRef<UIWindow>> windows_;
    bool networkActivity_ = false;
};

class UIScreen : public objc::NSObject {
public:
    static UIScreen* mainScreen();
    CGRect bounds() const { return Screen::bounds(); }
    CGRect applicationFrame() const { return Screen::applicationFrame(); }
    double scale() const { return 1; }
};

class UIDevice : public objc::NSObject {
public:
    static UIDevice* currentDevice();
    long userInterfaceIdiom() const { return Screen::idiom(); }
    long orientation() const { return Screen::orientation(); }
    std::string model() const;
    std::string systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }

private:
    std::string systemVersion_ = "6.1";
};

// True on an iPad, as the system decides it: the current device answers
// `userInterfaceIdiom` with 1.
bool isPad();

void registerWindowClasses();

}  // namespace uikit
