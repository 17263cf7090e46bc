#pragma once
// View controllers: the lazily loaded view, the appearance calls, modal
// presentation, the navigation item and toolbar items, rotation answers.
//
// The toolkit sends `loadView`, `viewDidLoad`, `viewWillAppear:`,
// `viewDidAppear:`, `viewWillDisappear:`, `viewDidDisappear:`,
// `shouldAutorotateToInterfaceOrientation:`,
// `willRotateToInterfaceOrientation:duration:` and
// `didRotateFromInterfaceOrientation:` by message send, so subclasses and
// replaced methods change what happens.
#include <functional>
#include <string>
#include <vector>

#include "uikit/views/ui_view.h"

namespace uikit {

class UINavigationController;
class UINavigationItem;
class UIBarButtonItem;
class UIPopoverController;

class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;
    static Ref<UIViewController> create();

    // --- the view ---
    // Loads the view on first use (`loadView`, then `viewDidLoad`).
    UIView* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(const Ref<UIView>& v);
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    // True between the appearance and the disappearance calls.
    bool isVisible() const { return visible_; }

    // --- titles and bars ---
    std::string title() const { return title_; }
    virtual void setTitle(const std::string& t);
    UINavigationItem* navigationItem();
    Value toolbarItems() const;
    void setToolbarItems(const Value& items);
    void setToolbarItemsAnimated(const Value& items, bool animated);
    const std::vector<Ref<UIBarButtonItem>>& toolbarItemList() const { return toolbarItems_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }
    CGSize contentSizeForViewInPopover() const { return popoverSize_; }
    void setContentSizeForViewInPopover(CGSize s) { popoverSize_ = s; }

    // --- containment ---
    UIViewController* parentViewController() const { return parent_.lock().get(); }
    void setParentViewController(UIViewController* p) { parent_ = p; }
    UINavigationController* navigationController() const;
    // The popover that shows this controller or one of its parents.
    UIPopoverController* popoverController() const;
    void setPopoverController(UIPopoverController* p);

    // --- modal presentation ---
    // Fails (nothing is presented) while this presenter is presenting or
    // dismissing, without a word, or while it shows another controller; the
    // completion then does not run.
    virtual void presentViewControllerAnimatedCompletion(const Ref<UIViewController>& vc, bool animated,
                                                         std::function<void()> completion = {});
    virtual void dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion = {});
    UIViewController* presentedViewController() const { return presented_.get(); }
    UIViewController* presentingViewController() const;
    bool isTransitioning() const { return transitioning_; }

    // --- rotation ---
    virtual bool shouldAutorotateToInterfaceOrientation(long orientation);
    virtual void willRotateToInterfaceOrientationDuration(long, double) {}
    virtual void didRotateFromInterfaceOrientation(long) {}

    Value nextResponder() override;

    // The controllers whose views are on screen inside this one (a
    // navigation controller's top controller); used to pass on appearance
    // and rotation calls.
    virtual std::vector<UIViewController*> visibleChildren() const { return {}; }

    // Appearance calls sent by the toolkit: to the controller, then to its
    // visible children. `appearing` picks will/didAppear or will/didDisappear.
    static void sendWillAppearance(UIViewController* vc, bool appearing, bool animated);
    static void sendDidAppearance(UIViewController* vc, bool appearing, bool animated);

    static constexpr double kTransitionDuration = 0.35;

protected:
    Ref<UIView> view_;
    friend void registerViewControllerClass();

private:
    std::string title_;
    Ref<UINavigationItem> navigationItem_;
    std::vector<Ref<UIBarButtonItem>> toolbarItems_;
    bool hidesBottomBar_ = false;
    bool visible_ = false;
    bool transitioning_ = false;
    bool loading_ = false;
    CGSize popoverSize_{320, 1100};
    WeakRef<UIViewController> parent_;
    Ref<UIViewController> presented_;
    WeakRef<UIViewController> presenting_;
    WeakRef<UIPopoverController> popover_;
};

void registerViewControllerClass();

}  // namespace uikit
