#pragma once
// The navigation bar and the toolbar. A navigation bar shows the top item
// of its stack of navigation items: a back button titled with the item
// below, the left and right bar button items, and the title in a view held
// in the private `_titleView`.
#include <vector>

#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controls/ui_control.h"

namespace uikit {

class UINavigationBar : public UIView {
public:
    UINavigationBar();
    static Ref<UINavigationBar> create(CGRect frame);

    Value items() const;
    void setItemsAnimated(const Value& items, bool animated);
    void setItemList(std::vector<Ref<UINavigationItem>> items);
    void pushNavigationItemAnimated(const Ref<UINavigationItem>& item, bool animated);
    Value popNavigationItemAnimated(bool animated);
    UINavigationItem* topItem() const;
    UINavigationItem* backItem() const;
    long barStyle() const { return barStyle_; }
    void setBarStyle(long s) { barStyle_ = s; }
    Ref<UIColor> tintColor() const;
    void setTintColor(const Ref<UIColor>& c);

    // The back button while the bar shows one, and whether a finger holds it.
    UIView* backButton() const { return back_.get(); }
    bool isBackButtonHeld() const;
    UIView* titleView() const { return titleView_.get(); }

    // Who is told when the back button is tapped (the navigation controller).
    void setBackHandler(std::function<void()> h) { onBack_ = std::move(h); }
    void tapBack();
    // Rebuilds the views of the top item's buttons and title.
    void refresh();
    void layoutSubviews() override;
    std::string treeLabel() const override;

private:
    friend void registerBarClasses();
    std::vector<Ref<UINavigationItem>> items_;
    Ref<UIView> titleView_;
    Ref<UIView> back_;
    std::vector<Ref<UIView>> itemViews_;
    long barStyle_ = UIBarStyleDefault;
    Ref<UIColor> tint_;
    std::function<void()> onBack_;
};

class UIToolbar : public UIView {
public:
    UIToolbar();
    Value items() const { return barItemsToValue(items_); }
    void setItems(const Value& items) { setItemsAnimated(items, false); }
    void setItemsAnimated(const Value& items, bool animated);
    void setItemList(std::vector<Ref<UIBarButtonItem>> items);
    const std::vector<Ref<UIBarButtonItem>>& itemList() const { return items_; }
    long barStyle() const { return barStyle_; }
    void setBarStyle(long s) { barStyle_ = s; }
    void layoutSubviews() override;

private:
    std::vector<Ref<UIBarButtonItem>> items_;
    std::vector<Ref<UIView>> itemViews_;
    long barStyle_ = UIBarStyleDefault;
};

// Lays out item views in a bar: flexible spaces share what is left.
void layoutBarItems(UIView* bar, const std::vector<Ref<UIBarButtonItem>>& items, double x0, double x1);

void registerBarClasses();

}  // namespace uikit
