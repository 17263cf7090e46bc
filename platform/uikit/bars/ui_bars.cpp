/*
 * Shows lists of items as views in a navigation bar or a toolbar. Changes to the navigation stack
 * go through setItemList, which links the items to the bar and calls refresh; an edit to a linked
 * item reaches the same refresh by selector. Refresh drops the old views, makes the back button
 * and title, and leaves it to layoutSubviews to add and place the item buttons. The toolbar works
 * the same way with one flat list and shares layoutBarItems with the navigation bar's left side. A
 * tap on the back button only runs the handler, which has to change the stack itself.
 */
#include "uikit/bars/ui_bars.h"

#include <algorithm>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"

namespace uikit {

namespace {
// The back button: it tracks the finger itself, so that a long press on the
// bar can ask whether it is held, and pops when the finger lifts on it.
class UINavigationItemButtonView : public UIView {
public:
    std::string title;
    bool held = false;
    // Weak because the bar owns this button through back_.
    WeakRef<UINavigationBar> bar;
    // Held down reads as highlighted, as on a button.
    bool isHighlighted() const { return held; }
    void touchesBeganWithEvent(const Value&, const Value&) override { held = true; }
    void touchesEndedWithEvent(const Value&, const Value&) override {
        bool was = held;
        // Cleared before tapBack, since the handler may rebuild the bar and ask whether the button
        // is still held.
        held = false;
        // Gone from the bar while held (the stack changed): the lift does nothing.
        if (auto b = bar.lock(); was && b && superview() == b.get() && window()) b->tapBack();
    }
    // A cancelled touch ends the hold without going back.
    void touchesCancelledWithEvent(const Value&, const Value&) override { held = false; }
    // Its title is drawn here rather than by a label inside it, so that a
    // touch on the words is the button's own.
    void drawRect(CGRect) override {
        UIColor::whiteColor()->setFill();
        drawCentredInRect(title, {{0, 0}, bounds().size}, UIFont::boldSystemFontOfSize(12).get(),
                          UILineBreakModeTailTruncation, UITextAlignmentCenter);
    }
    std::string treeLabel() const override { return "UINavigationItemButtonView \"" + title + "\""; }
};
}  // namespace

// Works in two passes: the first measures, the second places from x0 rightwards. From 5 to 315
// with a 50 wide item, a flexible space and a 60 wide item, fixed is 110 + 8 = 118 and spare is
// 192. The first item covers 5 to 55, the space moves x to 247, and after the gap the last item
// covers 255 to 315.
void layoutBarItems(UIView* bar, const std::vector<Ref<UIBarButtonItem>>& items, double x0, double x1) {
    constexpr double kGap = 8;
    double fixed = 0;
    int flexible = 0, placed = 0;
    std::vector<Ref<UIView>> views;
    for (auto& i : items) {
        auto v = i->makeView();
        // Flexible spaces are stored too, so that views[k] matches items[k] in the second pass.
        views.push_back(v);
        if (i->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
            ++flexible;
        } else {
            // A fixed space counts as a placed item, with its own width and a gap like the others.
            fixed += v->frame().size.width;
            ++placed;
        }
    }
    if (placed > 1) fixed += kGap * (placed - 1);
    // When the items need more than the range, spare is 0 and they run on past x1; none is shrunk.
    double spare = std::max(0.0, (x1 - x0) - fixed);
    double flex = flexible ? spare / flexible : 0;
    double h = bar->bounds().size.height;
    double x = x0;
    bool first = true;
    for (std::size_t k = 0; k < items.size(); ++k) {
        auto& v = views[k];
        if (items[k]->systemItem() == UIBarButtonSystemItemFlexibleSpace) {
            x += flex;
            continue;
        }
        // The gap goes before each placed item but the first, which matches the placed - 1 gaps
        // counted above.
        if (!first) x += kGap;
        first = false;
        CGSize s = v->frame().size;
        // Keeps the view's size and centres it vertically: a 30 high button in a 44 high bar sits
        // at y = 7.
        v->setFrame({{x, (h - s.height) / 2}, s});
        // Spaces only take up room and are not added to the bar. The superview test avoids adding
        // a view again at each layout.
        if (!items[k]->isSpace() && v->superview() != bar) bar->addSubview(v);
        x += s.width;
    }
}

// --- UINavigationBar ---

UINavigationBar::UINavigationBar() {
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.43, 0.52, 0.64, 1));
}

Ref<UINavigationBar> UINavigationBar::create(CGRect frame) {
    auto b = objc::make<UINavigationBar>();
    b->setFrame(frame);
    return b;
}

Value UINavigationBar::items() const {
    std::vector<Value> v(items_.begin(), items_.end());
    return foundation::NSArray::create(std::move(v));
}

void UINavigationBar::setItemsAnimated(const Value& items, bool) {
    std::vector<Ref<UINavigationItem>> list;
    if (auto* a = items.as<foundation::NSArray>())
        for (auto& v : a->items())
            if (auto i = v.ref<UINavigationItem>()) list.push_back(i);
    setItemList(std::move(list));
}

void UINavigationBar::setItemList(std::vector<Ref<UINavigationItem>> items) {
    // The old items are unlinked before the new ones are linked; the other way round, an item
    // present in both lists would end up with no bar. The list must hold no null references.
    for (auto& i : items_) i->setBar(nullptr);
    items_ = std::move(items);
    for (auto& i : items_) i->setBar(this);
    refresh();
}

void UINavigationBar::pushNavigationItemAnimated(const Ref<UINavigationItem>& item, bool) {
    if (!item) return;
    // Edits a copy because setItemList still needs the old items_ to unlink them.
    auto list = items_;
    list.push_back(item);
    setItemList(std::move(list));
}

Value UINavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return Value();
    auto list = items_;
    // Holds the popped item, so it outlives its removal from the stack and can be returned.
    Ref<UINavigationItem> top = list.back();
    list.pop_back();
    setItemList(std::move(list));
    return Value(top);
}

UINavigationItem* UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
// Needs two items; the size test also keeps the unsigned subtraction from wrapping round.
UINavigationItem* UINavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get();
}

Ref<UIColor> UINavigationBar::tintColor() const { return tint_; }
void UINavigationBar::setTintColor(const Ref<UIColor>& c) { tint_ = c; }

bool UINavigationBar::isBackButtonHeld() const {
    auto* b = dynamic_cast<UINavigationItemButtonView*>(back_.get());
    return b && b->held;
}

void UINavigationBar::tapBack() {
    if (onBack_) onBack_();
}

void UINavigationBar::refresh() {
    // Keeps the bar alive through the rebuild in case removing a view drops the last other
    // reference to it.
    Ref<UINavigationBar> keep(this);
    // An item's view is cached and may have moved to another bar since, so it is removed only if
    // it is still in this one.
    for (auto& v : itemViews_)
        if (v->superview() == this) v->removeFromSuperview();
    itemViews_.clear();
    if (back_ && back_->superview() == this) back_->removeFromSuperview();
    back_ = nullptr;
    titleView_ = nullptr;
    UINavigationItem* top = topItem();
    if (!top) return;
    // A back button needs an item below and a top item that doesn't hide it. Left items take its
    // place unless the top item says they stand beside it.
    if (UINavigationItem* below = backItem();
        below && !top->hidesBackButton() && (top->leftItems().empty() || top->leftItemsSupplementBackButton())) {
        // The item below names the button: its back item's title if it has one, else its own
        // title, else "Back".
        std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->displayTitle() : below->title();
        if (title.empty()) title = "Back";
        auto b = objc::make<UINavigationItemButtonView>();
        // The width is estimated from the title's length: "Back" gives 20 + 32 = 52, while a
        // two-letter title gives 36 and is raised to 50.
        b->setFrame({{5, 7}, {std::max(50.0, 20.0 + 8.0 * double(title.size())), 30}});
        b->title = title;
        b->bar = this;
        b->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.33, 0.42, 0.54, 1));
        back_ = b;
        addSubview(back_);
    }
    titleView_ = top->titleView() ? Ref<UIView>(top->titleView()) : Ref<UIView>(top->titleLabelView());
    addSubview(titleView_);
    itemViews_.push_back(titleView_);
    auto addAll = [&](const std::vector<Ref<UIBarButtonItem>>& items) {
        // Only records the views so that the next refresh can remove them; layoutSubviews adds
        // them to the bar.
        for (auto& i : items) itemViews_.push_back(i->makeView());
    };
    addAll(top->leftItems());
    addAll(top->rightItems());
    setNeedsLayout();
    // Laid out at once, so the buttons are in the bar when refresh returns.
    layoutSubviews();
}

void UINavigationBar::layoutSubviews() {
    UINavigationItem* top = topItem();
    if (!top) return;
    double w = bounds().size.width;
    // From here on, left is the first free x on the left side: 8 past the back button, or a margin
    // of 5 without one.
    double left = back_ ? back_->frame().maxX() + 8 : 5;
    std::vector<Ref<UIBarButtonItem>> lefts = top->leftItems();
    // Left items get the room up to the middle of the bar, so a flexible space among them
    // stretches no further than that.
    layoutBarItems(this, lefts, left, w / 2);
    for (auto& i : lefts) left = std::max(left, i->makeView()->frame().maxX() + 8);
    // Right items are laid from the right edge inwards.
    double right = w - 5;
    // Goes through the list backwards, so the last item takes the edge. In a 320 wide bar a 50
    // wide last item covers 265 to 315, and the one before it ends at 257.
    for (auto it = top->rightItems().rbegin(); it != top->rightItems().rend(); ++it) {
        auto v = (*it)->makeView();
        CGSize s = v->frame().size;
        right -= s.width;
        v->setFrame({{right, (44 - s.height) / 2}, s});
        if (v->superview() != this) addSubview(v);
        right -= 8;
    }
    if (titleView_) {
        CGSize s = titleView_->frame().size;
        // The item's own title label: its box is wider than its words, and
        // what must fit is the words; narrowed once, it may widen again.
        double content = s.width;
        if (auto* label = dynamic_cast<UILabel*>(titleView_.get()); label && !top->titleView()) {
            // Starts again from the full width, not the current frame, which an earlier layout may
            // have narrowed.
            s.width = UINavigationItem::kTitleLabelWidth;
            content = std::min(s.width, label->sizeThatFits(s).width);
        }
        // Centred on the bar while the words fit between the items; else
        // beside the wider side's items.
        const double centred = 2 * std::max(0.0, std::min(w / 2 - left, right - w / 2));
        // With w = 320, left = 65 and right = 207, centred is 2 * min(95, 47) = 94. Words 80 wide
        // fit, so the label is 94 wide at x = 113. Words 120 wide do not, so it takes all 142
        // between the items, at x = 65.
        double tw, x;
        if (content <= centred) {
            tw = std::min(s.width, centred);
            x = (w - tw) / 2;
        } else {
            tw = std::min(s.width, std::max(0.0, right - left));
            // When the items meet or overlap, right - tw can fall below left; the inner max keeps
            // the upper bound from dropping under the lower one, which std::clamp requires.
            x = std::clamp((w - tw) / 2, left, std::max(left, right - tw));
        }
        titleView_->setFrame({{x, (44 - s.height) / 2}, {tw, s.height}});
    }
}

std::string UINavigationBar::treeLabel() const {
    UINavigationItem* top = topItem();
    return "UINavigationBar" + (top ? " \"" + top->title() + "\"" : std::string());
}

// --- UIToolbar ---

UIToolbar::UIToolbar() {
    // The flexible top margin keeps the toolbar at the bottom of its parent when the parent's
    // height changes.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.43, 0.52, 0.64, 1));
}

void UIToolbar::setItemsAnimated(const Value& items, bool) { setItemList(barItemsFromValue(items)); }

void UIToolbar::setItemList(std::vector<Ref<UIBarButtonItem>> items) {
    // Runs while itemViews_ still lists the old views. An item that is also in the new list gets
    // its cached view back from makeView and is added again by the layout.
    for (auto& v : itemViews_)
        if (v->superview() == this) v->removeFromSuperview();
    itemViews_.clear();
    items_ = std::move(items);
    for (auto& i : items_) itemViews_.push_back(i->makeView());
    layoutSubviews();
}

void UIToolbar::layoutSubviews() { layoutBarItems(this, items_, 5, bounds().size.width - 5); }

void registerBarClasses() {
    objc::ClassBuilder<UINavigationItemButtonView>("UINavigationItemButtonView", "UIView")
        .method<&UINavigationItemButtonView::isHighlighted>("isHighlighted");
    // "_refreshItems" is the name UINavigationItem sends when it changes, so the two must stay the
    // same. The "_titleView" entry reaches a private member, which is why this function is a
    // friend of the bar.
    objc::ClassBuilder<UINavigationBar>("UINavigationBar", "UIView")
        .method<&UINavigationBar::items>("items")
        .method<&UINavigationBar::setItemsAnimated>("setItems:animated:")
        .method<&UINavigationBar::pushNavigationItemAnimated>("pushNavigationItem:animated:")
        .method<&UINavigationBar::popNavigationItemAnimated>("popNavigationItemAnimated:")
        .method<&UINavigationBar::topItem>("topItem")
        .method<&UINavigationBar::backItem>("backItem")
        .method<&UINavigationBar::barStyle>("barStyle")
        .method<&UINavigationBar::setBarStyle>("setBarStyle:")
        .method<&UINavigationBar::tintColor>("tintColor")
        .method<&UINavigationBar::setTintColor>("setTintColor:")
        .method<&UINavigationBar::isBackButtonHeld>("_isBackButtonHeld")
        .method<&UINavigationBar::backButton>("_backButton")
        .method<&UINavigationBar::refresh>("_refreshItems")
        .ivar<&UINavigationBar::titleView_>("_titleView");
    objc::ClassBuilder<UIToolbar>("UIToolbar", "UIView")
        .method<&UIToolbar::items>("items")
        .method<&UIToolbar::setItems>("setItems:")
        .method<&UIToolbar::setItemsAnimated>("setItems:animated:")
        .method<&UIToolbar::barStyle>("barStyle")
        .method<&UIToolbar::setBarStyle>("setBarStyle:");
}

}  // namespace uikit
