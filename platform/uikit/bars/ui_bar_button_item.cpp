/*
 * Builds the buttons behind bar button items and holds the title and item lists that a navigation
 * bar shows for one controller. makeView creates an item's button on first need and keeps it, and
 * the setters for title, tint and enabled state also pass their change to that button. A tap
 * travels from the button's own control event through the registered "_itemTapped:" selector to
 * sendAction, which messages the target. On a navigation item, changes end in changed(), which
 * asks the linked bar to rebuild itself. Items own their buttons, while the links to targets, to
 * bars and from a button to its item are weak.
 */
#include "uikit/bars/ui_bar_button_item.h"

#include <algorithm>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_image.h"

namespace uikit {

namespace {
// Room on either side of a bar button's title or image.
constexpr double kItemPadding = 6;
// Applied after the padding: content 10 wide gives 10 + 12 = 22 and is raised to 32, so content
// wider than 20 is what starts to widen a button.
constexpr double kMinItemWidth = 32;
// A disabled item's title and image show at this opacity.
constexpr double kDisabledAlpha = 0.5;

// The button a bar makes for a plain item; it sends the item's action.
class UINavigationButton : public UIButton {
public:
    // Weak because the item holds this button strongly in button_; a strong reference back would
    // keep both alive for good.
    WeakRef<UIBarButtonItem> item;
    void itemTapped(const Value&) {
        // A button can outlive its item, for instance while a view still holds it; then the tap
        // does nothing.
        if (auto i = item.lock()) i->sendAction();
    }
    // The width that shows the whole title (or image) in the button's own font.
    double naturalWidth() const {
        const std::string title = currentTitle();
        // An empty title counts as 0 instead of being measured, so an item with only an image is
        // sized by the image.
        double content = title.empty() ? 0 : sizeWithFont(title, titleLabel()->font().get()).width;
        // The wider of title and image counts, not their sum: a 50 wide title with a 20 wide image
        // gives 50 + 12 = 62.
        if (auto image = currentImage()) content = std::max(content, image->size().width);
        return std::max(kMinItemWidth, content + 2 * kItemPadding);
    }
    // Reads isEnabled(), so it must run after setEnabled. It replaces the title's colour with
    // white at the chosen opacity, so another colour set on the label does not last.
    void showEnabledState() {
        const double alpha = isEnabled() ? 1 : kDisabledAlpha;
        titleLabel()->setTextColor(UIColor::whiteColor()->colorWithAlphaComponent(alpha));
        imageView()->setAlpha(alpha);
    }
    // The base layout goes first so that the colour and opacity set here have the last word after
    // each layout.
    void layoutSubviews() override {
        UIButton::layoutSubviews();
        showEnabledState();
    }
    std::string treeLabel() const override {
        auto i = item.lock();
        return "UINavigationButton \"" + (i ? i->displayTitle() : std::string()) + "\"";
    }
};
}  // namespace

// The position in the table is the system item's number, so entries can't be reordered or removed:
// 0 gives "Done", 4 "Add" and 23 "Page Curl". The empty strings at 5 and 6 hold the places of the
// two spaces, which show no word. Numbers outside the table, such as -1 or 24, also give an empty
// string.
std::string UIBarButtonItem::systemItemTitle(long item) {
    static const char* names[] = {"Done",   "Cancel",  "Edit",    "Save",   "Add",      "",
                                  "",       "Compose", "Reply",   "Action", "Organize", "Bookmarks",
                                  "Search", "Refresh", "Stop",    "Camera", "Trash",    "Play",
                                  "Pause",  "Rewind",  "Forward", "Undo",   "Redo",     "Page Curl"};
    return item >= 0 && item < long(std::size(names)) ? names[item] : "";
}

Ref<UIBarButtonItem> UIBarButtonItem::createSystem(long systemItem, const Value& target, const std::string& action) {
    auto i = objc::make<UIBarButtonItem>();
    // An empty action name becomes a null selector, which sendAction takes as nothing to send.
    i->initWithBarButtonSystemItem(systemItem, target, action.empty() ? nullptr : objc::sel_registerName(action));
    return i;
}

Ref<UIBarButtonItem> UIBarButtonItem::createTitle(const std::string& title, long style, const Value& target,
                                                  const std::string& action) {
    auto i = objc::make<UIBarButtonItem>();
    i->initWithTitle(title, style, target, action.empty() ? nullptr : objc::sel_registerName(action));
    return i;
}

Ref<UIBarButtonItem> UIBarButtonItem::createCustomView(const Ref<UIView>& view) {
    auto i = objc::make<UIBarButtonItem>();
    i->initWithCustomView(view);
    return i;
}

void UIBarButtonItem::initWithBarButtonSystemItem(long systemItem, const Value& target, objc::SEL action) {
    systemItem_ = systemItem;
    // Only the Done system item gets the Done style; the others are bordered.
    style_ = systemItem == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStyleBordered;
    // Kept as a weak reference, so the caller must keep the target alive for the action to arrive.
    target_ = target.object();
    action_ = action;
}

// Leaves systemItem_ at -1, so displayTitle returns this title even when it is empty.
void UIBarButtonItem::initWithTitle(const std::string& title, long style, const Value& target, objc::SEL action) {
    title_ = title;
    style_ = style;
    target_ = target.object();
    action_ = action;
}

void UIBarButtonItem::initWithCustomView(const Ref<UIView>& view) { customView_ = view; }

// A title that was set wins over the system word. A Done item shows "Done", shows "OK" after
// setTitle("OK"), and goes back to "Done" after setTitle("").
std::string UIBarButtonItem::displayTitle() const {
    if (!title_.empty() || systemItem_ < 0) return title_;
    return systemItemTitle(systemItem_);
}

void UIBarButtonItem::setTitle(const std::string& t) {
    title_ = t;
    // The cast gives null while no button has been made; the stored title is then picked up by
    // makeView.
    auto* b = dynamic_cast<UINavigationButton*>(button_.get());
    if (!b) return;
    // Goes through displayTitle, not the argument, so clearing the title of a system item brings
    // its own word back.
    b->setTitleForState(displayTitle(), UIControlStateNormal);
    // A width set by the caller is kept whatever the title's length.
    if (width_ > 0) return;
    // A new title takes the room it needs; the bar places its items again.
    CGRect f = b->frame();
    f.size.width = b->naturalWidth();
    b->setFrame(f);
    // A button outside a bar has no superview to tell; its new width counts when a bar next lays
    // it out.
    if (UIView* bar = b->superview()) bar->setNeedsLayout();
}

Ref<UIColor> UIBarButtonItem::tintColor() const { return tint_; }
void UIBarButtonItem::setTintColor(const Ref<UIColor>& c) {
    tint_ = c;
    if (button_ && c) button_->setBackgroundColor(c);
}
Ref<UIImage> UIBarButtonItem::image() const { return image_; }
void UIBarButtonItem::setImage(const Ref<UIImage>& i) { image_ = i; }

void UIBarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    if (auto* b = dynamic_cast<UINavigationButton*>(button_.get())) {
        b->setEnabled(e);
        // Updates the look at once instead of waiting for the button's next layout.
        b->showEnabledState();
    }
}

// A custom view is returned whether or not it is in a bar. The made button stays cached after a
// bar removes it, so its superview decides whether it counts as shown.
UIView* UIBarButtonItem::view() const {
    if (customView_) return customView_.get();
    return button_ && button_->superview() ? button_.get() : nullptr;
}

// Returns the same view on each call while the custom view is unchanged, which lets the bars call
// it freely during layout without losing the button's state or position.
Ref<UIView> UIBarButtonItem::makeView() {
    if (customView_) return customView_;
    if (!button_) {
        auto b = objc::make<UINavigationButton>();
        b->item = this;
        b->setTitleForState(displayTitle(), UIControlStateNormal);
        if (image_) b->setImageForState(image_, UIControlStateNormal);
        // The button is the target of its own event. The selector name must match the one
        // registered for UINavigationButton in registerBarItemClasses, or the tap finds no method.
        b->addTargetActionForControlEvents(Value(static_cast<objc::Object*>(b.get())),
                                           objc::sel_registerName("_itemTapped:"), UIControlEventTouchUpInside);
        b->setEnabled(enabled_);
        b->showEnabledState();
        if (tint_) b->setBackgroundColor(tint_);
        // The title and image have to be set by now, since naturalWidth measures them.
        double w = width_ > 0 ? width_ : b->naturalWidth();
        // Spaces take width_ exactly, even 0, so the 32 minimum does not apply to them: a fixed
        // space of 12 is 12 wide, while a plain item whose title measures 36 gets 48.
        b->setFrame({{0, 0}, {isSpace() ? width_ : w, 30}});
        button_ = b;
    }
    return button_;
}

void UIBarButtonItem::sendAction() {
    // Checked here as well as on the button, so a direct call on a disabled item sends nothing
    // either.
    if (!enabled_ || !action_) return;
    // The action may replace the bar's items and drop the last reference to this one; this keeps
    // it alive until the send returns.
    Ref<UIBarButtonItem> keep(this);
    const Value arg(static_cast<objc::Object*>(this));
    // Locking holds the target for the length of the call. If it is already gone, the action is
    // dropped.
    if (auto t = target_.lock()) objc::objc_msgSend(t.get(), action_, {&arg, 1});
}

// --- UINavigationItem ---

void UINavigationItem::setTitle(const std::string& t) {
    title_ = t;
    // Changes the existing label in place, so views added to it survive a new title. Before the
    // label exists, title_ alone carries the text.
    if (auto* l = dynamic_cast<UILabel*>(titleLabel_.get())) l->setText(t);
    changed();
}

void UINavigationItem::setTitleView(const Ref<UIView>& v) {
    titleView_ = v;
    changed();
}

// The raw pointer is borrowed from the list and holds only while the item is kept alive there or
// elsewhere.
UIBarButtonItem* UINavigationItem::leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front().get(); }
UIBarButtonItem* UINavigationItem::rightBarButtonItem() const {
    return right_.empty() ? nullptr : right_.front().get();
}

void UINavigationItem::setLeftBarButtonItemAnimated(const Ref<UIBarButtonItem>& i, bool animated) {
    // Setting a single item replaces the whole list, and a null item leaves it empty.
    left_.clear();
    if (i) left_.push_back(i);
    lastAnimated_ = animated;
    changed();
}

void UINavigationItem::setRightBarButtonItemAnimated(const Ref<UIBarButtonItem>& i, bool animated) {
    right_.clear();
    if (i) right_.push_back(i);
    lastAnimated_ = animated;
    changed();
}

// An empty list reads as a null value, not as an empty array.
Value UINavigationItem::leftBarButtonItems() const { return left_.empty() ? Value() : barItemsToValue(left_); }
Value UINavigationItem::rightBarButtonItems() const { return right_.empty() ? Value() : barItemsToValue(right_); }

void UINavigationItem::setLeftBarButtonItemsAnimated(const Value& items, bool animated) {
    // A value that is not an array gives an empty list, so passing null clears the items.
    left_ = barItemsFromValue(items);
    lastAnimated_ = animated;
    changed();
}

void UINavigationItem::setRightBarButtonItemsAnimated(const Value& items, bool animated) {
    right_ = barItemsFromValue(items);
    lastAnimated_ = animated;
    changed();
}

UIView* UINavigationItem::titleLabelView() {
    if (!titleLabel_) {
        auto l = UILabel::create({{0, 0}, {kTitleLabelWidth, 44}});
        l->setText(title_);
        l->setFont(UIFont::boldSystemFontOfSize(20));
        l->setTextAlignment(1);
        l->setTextColor(UIColor::whiteColor());
        titleLabel_ = l;
    }
    return titleLabel_.get();
}

// Sent by selector because bar_ is known only as a UIView; UINavigationBar registers
// "_refreshItems" for its refresh. With no bar linked, the change just waits in the item until one
// shows it.
void UINavigationItem::changed() {
    if (auto bar = bar_.lock()) objc::send(bar, "_refreshItems");
}

// Keeps the array's order and skips elements that are not bar button items, so the result can be
// shorter than the input but holds no null references.
std::vector<Ref<UIBarButtonItem>> barItemsFromValue(const Value& items) {
    std::vector<Ref<UIBarButtonItem>> out;
    if (auto* a = items.as<foundation::NSArray>())
        for (auto& v : a->items())
            if (auto i = v.ref<UIBarButtonItem>()) out.push_back(i);
    return out;
}

Value barItemsToValue(const std::vector<Ref<UIBarButtonItem>>& items) {
    std::vector<Value> v(items.begin(), items.end());
    return foundation::NSArray::create(std::move(v));
}

void registerBarItemClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<UIBarButtonItem>("UIBarButtonItem", "NSObject")
        .method("initWithBarButtonSystemItem:target:action:",
                [](Object* self, SEL, Args a) {
                    // With too few arguments the item keeps its defaults, yet self is still
                    // returned, as callers chain on the result of an init.
                    if (auto* i = dynamic_cast<UIBarButtonItem*>(self); i && a.size() >= 3)
                        i->initWithBarButtonSystemItem(a[0].toInt(), a[1], a[2].sel());
                    return Value(self);
                })
        .method("initWithTitle:style:target:action:",
                [](Object* self, SEL, Args a) {
                    if (auto* i = dynamic_cast<UIBarButtonItem*>(self); i && a.size() >= 4)
                        i->initWithTitle(a[0].str(), a[1].toInt(), a[2], a[3].sel());
                    return Value(self);
                })
        .method("initWithCustomView:",
                [](Object* self, SEL, Args a) {
                    if (auto* i = dynamic_cast<UIBarButtonItem*>(self); i && !a.empty())
                        i->initWithCustomView(a[0].ref<UIView>());
                    return Value(self);
                })
        .method<&UIBarButtonItem::title>("title")
        .method<&UIBarButtonItem::setTitle>("setTitle:")
        .method<&UIBarButtonItem::style>("style")
        .method<&UIBarButtonItem::setStyle>("setStyle:")
        .method<&UIBarButtonItem::tintColor>("tintColor")
        .method<&UIBarButtonItem::setTintColor>("setTintColor:")
        .method<&UIBarButtonItem::image>("image")
        .method<&UIBarButtonItem::setImage>("setImage:")
        .method<&UIBarButtonItem::isEnabled>("isEnabled")
        .method<&UIBarButtonItem::setEnabled>("setEnabled:")
        .method<&UIBarButtonItem::target>("target")
        .method<&UIBarButtonItem::setTarget>("setTarget:")
        .method<&UIBarButtonItem::action>("action")
        .method<&UIBarButtonItem::setAction>("setAction:")
        .method<&UIBarButtonItem::customView>("customView")
        .method<&UIBarButtonItem::setCustomView>("setCustomView:")
        .method<&UIBarButtonItem::width>("width")
        .method<&UIBarButtonItem::setWidth>("setWidth:")
        .method<&UIBarButtonItem::view>("view");
    // The private button class is registered too, so that the selector used by makeView reaches
    // itemTapped.
    objc::ClassBuilder<UINavigationButton>("UINavigationButton", "UIButton")
        .method<&UINavigationButton::itemTapped>("_itemTapped:");
    objc::ClassBuilder<UINavigationItem>("UINavigationItem", "NSObject")
        .method("initWithTitle:",
                [](Object* self, SEL, Args a) {
                    if (auto* i = dynamic_cast<UINavigationItem*>(self); i && !a.empty()) i->setTitle(a[0].str());
                    return Value(self);
                })
        .method<&UINavigationItem::title>("title")
        .method<&UINavigationItem::setTitle>("setTitle:")
        .method<&UINavigationItem::titleView>("titleView")
        .method<&UINavigationItem::setTitleView>("setTitleView:")
        .method<&UINavigationItem::leftBarButtonItem>("leftBarButtonItem")
        .method<&UINavigationItem::rightBarButtonItem>("rightBarButtonItem")
        .method<&UINavigationItem::setLeftBarButtonItem>("setLeftBarButtonItem:")
        .method<&UINavigationItem::setRightBarButtonItem>("setRightBarButtonItem:")
        .method<&UINavigationItem::setLeftBarButtonItemAnimated>("setLeftBarButtonItem:animated:")
        .method<&UINavigationItem::setRightBarButtonItemAnimated>("setRightBarButtonItem:animated:")
        .method<&UINavigationItem::leftBarButtonItems>("leftBarButtonItems")
        .method<&UINavigationItem::rightBarButtonItems>("rightBarButtonItems")
        .method<&UINavigationItem::setLeftBarButtonItems>("setLeftBarButtonItems:")
        .method<&UINavigationItem::setRightBarButtonItems>("setRightBarButtonItems:")
        .method<&UINavigationItem::setLeftBarButtonItemsAnimated>("setLeftBarButtonItems:animated:")
        .method<&UINavigationItem::setRightBarButtonItemsAnimated>("setRightBarButtonItems:animated:")
        .method<&UINavigationItem::backBarButtonItem>("backBarButtonItem")
        .method<&UINavigationItem::setBackBarButtonItem>("setBackBarButtonItem:")
        .method<&UINavigationItem::hidesBackButton>("hidesBackButton")
        .method<&UINavigationItem::setHidesBackButton>("setHidesBackButton:")
        .method<&UINavigationItem::leftItemsSupplementBackButton>("leftItemsSupplementBackButton")
        .method<&UINavigationItem::setLeftItemsSupplementBackButton>("setLeftItemsSupplementBackButton:");
}

}  // namespace uikit
