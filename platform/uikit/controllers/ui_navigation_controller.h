#pragma once
// A stack of controllers with a navigation bar above and an optional
// toolbar below. The top controller's view lies in the transition view,
// whose superview is the navigation controller's own view. Pushes and pops
// change the stack at once; the appearance calls that end a change come
// after the transition on the main run loop when it is animated.
#include <vector>

#include "uikit/bars/ui_bars.h"
#include "uikit/controllers/ui_view_controller.h"

namespace uikit {

class UINavigationController : public UIViewController {
public:
    UINavigationController();
    explicit UINavigationController(const Ref<UIViewController>& root);
    static Ref<UINavigationController> create(const Ref<UIViewController>& root = nullptr);
    void initWithRootViewController(const Ref<UIViewController>& root);

    void loadView() override;
    std::vector<UIViewController*> visibleChildren() const override;

    Value viewControllers() const;
    const std::vector<Ref<UIViewController>>& stack() const { return stack_; }
    void setViewControllers(const Value& vcs) { setViewControllersAnimated(vcs, false); }
    void setViewControllersAnimated(const Value& vcs, bool animated);
    void setStack(std::vector<Ref<UIViewController>> vcs, bool animated);
    void pushViewControllerAnimated(const Ref<UIViewController>& vc, bool animated);
    Value popViewControllerAnimated(bool animated);
    Value popToRootViewControllerAnimated(bool animated);
    Value popToViewControllerAnimated(UIViewController* vc, bool animated);
    UIViewController* topViewController() const;
    UIViewController* visibleViewController() const;

    UINavigationBar* navigationBar();
    UIToolbar* toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool h) { setToolbarHiddenAnimated(h, false); }
    void setToolbarHiddenAnimated(bool h, bool animated);
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool h) { setNavigationBarHiddenAnimated(h, false); }
    void setNavigationBarHiddenAnimated(bool h, bool animated);
    UIView* transitionView();

    // The toolbar shows the top controller's items; called when they change.
    void refreshToolbar();
    void layoutContent();
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;

private:
    void transition(std::vector<Ref<UIViewController>> next, bool animated);
    void ensureViews();
    std::vector<Ref<UIViewController>> stack_;
    Ref<UINavigationBar> bar_;
    Ref<UIToolbar> toolbar_;
    Ref<UIView> transitionView_;
    bool toolbarHidden_ = true;
    bool barHidden_ = false;
    friend void registerNavigationControllerClass();
};

void registerNavigationControllerClass();

}  // namespace uikit
