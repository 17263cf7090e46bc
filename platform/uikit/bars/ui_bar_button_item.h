#pragma once
// Bar button items and navigation items. An item is not a view: the bar
// that shows it makes its view (`view`), a button that sends the item's
// action to its target with the item as the sender; a custom view is
// shown as it is.
#include <functional>
#include <string>
#include <vector>

#include "uikit/views/ui_view.h"

namespace uikit {

class UIColor;
class UIImage;

class UIBarButtonItem : public objc::NSObject {
public:
    UIBarButtonItem() = default;
    static Ref<UIBarButtonItem> createSystem(long systemItem, const Value& target, const std::string& action);
    static Ref<UIBarButtonItem> createTitle(const std::string& title, long style, const Value& target,
                                            const std::string& action);
    static Ref<UIBarButtonItem> createCustomView(const Ref<UIView>& view);
    // The `init...` selectors for instances made by `alloc`.
    void initWithBarButtonSystemItem(long systemItem, const Value& target, objc::SEL action);
    void initWithTitle(const std::string& title, long style, const Value& target, objc::SEL action);
    void initWithCustomView(const Ref<UIView>& view);

    // -1 when the item is not a system item.
    long systemItem() const { return systemItem_; }
    // The title a user sees: the title, or the system item's own word.
    std::string displayTitle() const;
    std::string title() const { return title_; }
    void setTitle(const std::string& t);
    long style() const { return style_; }
    void setStyle(long s) { style_ = s; }
    Ref<UIColor> tintColor() const;
    void setTintColor(const Ref<UIColor>& c);
    Ref<UIImage> image() const;
    void setImage(const Ref<UIImage>& i);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    Value target() const { return Value(target_.lock()); }
    void setTarget(const Value& t) { target_ = t.object(); }
    objc::SEL action() const { return action_; }
    void setAction(objc::SEL a) { action_ = a; }
    UIView* customView() const { return customView_.get(); }
    void setCustomView(const Ref<UIView>& v) { customView_ = v; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    bool isSpace() const {
        return systemItem_ == UIBarButtonSystemItemFlexibleSpace || systemItem_ == UIBarButtonSystemItemFixedSpace;
    }

    // The view that the bar made for this item (its custom view if any),
    // or none while no bar shows it.
    UIView* view() const;
    // Called by the bars: the view for this item, made on first need.
    Ref<UIView> makeView();
    // Sends the action to the target with the item as the sender.
    void sendAction();

    // The system item's word as a user sees it ("Done", "Cancel", "+"...).
    static std::string systemItemTitle(long item);

private:
    long systemItem_ = -1;
    std::string title_;
    long style_ = UIBarButtonItemStylePlain;
    Ref<UIColor> tint_;
    Ref<UIImage> image_;
    bool enabled_ = true;
    WeakRef<objc::Object> target_;
    objc::SEL action_ = nullptr;
    Ref<UIView> customView_;
    Ref<UIView> button_;  // the view made for a plain item
    double width_ = 0;
};

// What a navigation bar shows for one controller.
class UINavigationItem : public objc::NSObject {
public:
    UINavigationItem() = default;
    explicit UINavigationItem(std::string title) : title_(std::move(title)) {}

    std::string title() const { return title_; }
    void setTitle(const std::string& t);
    UIView* titleView() const { return titleView_.get(); }
    void setTitleView(const Ref<UIView>& v);
    UIBarButtonItem* leftBarButtonItem() const;
    UIBarButtonItem* rightBarButtonItem() const;
    void setLeftBarButtonItem(const Ref<UIBarButtonItem>& i) { setLeftBarButtonItemAnimated(i, false); }
    void setRightBarButtonItem(const Ref<UIBarButtonItem>& i) { setRightBarButtonItemAnimated(i, false); }
    void setLeftBarButtonItemAnimated(const Ref<UIBarButtonItem>& i, bool animated);
    void setRightBarButtonItemAnimated(const Ref<UIBarButtonItem>& i, bool animated);
    Value leftBarButtonItems() const;
    Value rightBarButtonItems() const;
    void setLeftBarButtonItems(const Value& items) { setLeftBarButtonItemsAnimated(items, false); }
    void setRightBarButtonItems(const Value& items) { setRightBarButtonItemsAnimated(items, false); }
    void setLeftBarButtonItemsAnimated(const Value& items, bool animated);
    void setRightBarButtonItemsAnimated(const Value& items, bool animated);
    const std::vector<Ref<UIBarButtonItem>>& leftItems() const { return left_; }
    const std::vector<Ref<UIBarButtonItem>>& rightItems() const { return right_; }
    UIBarButtonItem* backBarButtonItem() const { return back_.get(); }
    void setBackBarButtonItem(const Ref<UIBarButtonItem>& i) {
        back_ = i;
        changed();
    }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h) {
        hidesBack_ = h;
        changed();
    }
    bool leftItemsSupplementBackButton() const { return supplement_; }
    void setLeftItemsSupplementBackButton(bool s) {
        supplement_ = s;
        changed();
    }

    // The view that shows the title in a bar, made once per item so that
    // what is added to it stays with the item.
    UIView* titleLabelView();
    // The widest that view is made; the bar narrows it where items crowd it.
    static constexpr double kTitleLabelWidth = 160;
    // The bar that shows this item, told when the item changes.
    void setBar(UIView* bar) { bar_ = bar; }
    // How many of the last changes asked for animation (for the screen tree).
    bool lastChangeAnimated() const { return lastAnimated_; }

private:
    void changed();
    std::string title_;
    Ref<UIView> titleView_;
    Ref<UIView> titleLabel_;
    std::vector<Ref<UIBarButtonItem>> left_, right_;
    Ref<UIBarButtonItem> back_;
    bool hidesBack_ = false;
    bool supplement_ = false;
    bool lastAnimated_ = false;
    WeakRef<UIView> bar_;
};

// Converts a runtime array of bar button items.
std::vector<Ref<UIBarButtonItem>> barItemsFromValue(const Value& items);
Value barItemsToValue(const std::vector<Ref<UIBarButtonItem>>& items);

void registerBarItemClasses();

}  // namespace uikit
