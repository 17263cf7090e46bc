/*
 * Shows alerts and action sheets, reports the chosen button to a delegate, and builds on the sheet
 * to offer actions for a document. A shown view is held in a static list and either covers the key
 * window or, for a sheet on an iPad, can lie in a popover. A touch becomes a button index, which
 * passes through tapButtonAtIndex (clicked) into dismissWithClickedButtonIndexAnimated
 * (will-dismiss, did-dismiss), where the view leaves the list before the delegate hears of the
 * dismissal. The document controller acts as its own sheet's delegate and records the outcome at
 * did-dismiss. registerAlertClasses binds the selectors that the message sends here rely on.
 */
#include "uikit/alerts/ui_alerts.h"

#include <algorithm>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/controls/ui_control.h"
#include "uikit/gestures/ui_touch.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/views/ui_window.h"
#include "uikit/main_thread.h"

namespace uikit {

using objc::send;

namespace {
// The references are strong, so a shown alert stays alive even if the code that created it has let
// go of it.
std::vector<Ref<UIAlertView>>& alertList() {
    static std::vector<Ref<UIAlertView>> l;
    return l;
}
std::vector<Ref<UIActionSheet>>& sheetList() {
    static std::vector<Ref<UIActionSheet>> l;
    return l;
}
// An index out of range answers an empty string, so the -1 that means "no such button" can be
// passed in as it is.
std::string titleAt(const std::vector<std::string>& b, long i) {
    return i >= 0 && i < long(b.size()) ? b[i] : std::string();
}
// The delegate's methods are optional: a missing delegate, or one that does not implement the
// selector, is passed over silently.
void tell(const Value& delegate, const char* sel, objc::Object* self, long index) {
    if (delegate.isObject() && objc::respondsTo(delegate, sel)) send(delegate, sel, Value(self), index);
}

// Lays the view over the whole key window, above what is in it, so that it
// is drawn last and hit testing finds it first wherever a touch lands.
void coverKeyWindow(UIView* v) {
    UIWindow* w = UIApplication::sharedApplication()->keyWindow();
    // Without a key window the view is not placed anywhere, yet the caller has already marked it
    // visible and listed it, so it can still be answered by index.
    if (!w) return;
    // Not opaque, so the window's content shows through wherever the drawing leaves it uncovered.
    v->setOpaque(false);
    v->setStaysInFront(true);
    v->setFrame(w->bounds());
    // Flexible in both directions, so the view goes on covering the window when the window's size
    // changes.
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    w->addSubview(Ref<UIView>(v));
}

void uncover(UIView* v) {
    // A sheet in a popover, or a view shown without a key window, was never added to a superview
    // by coverKeyWindow.
    if (v->superview()) v->removeFromSuperview();
}

// The button under the touch, by the layout the view draws; -1 for none.
long buttonUnderTouch(UIView* v, const Value& touches, const AlertLayout& layout) {
    auto* list = touches.as<foundation::NSArray>();
    if (!list || list->items().empty()) return -1;
    // Only the first touch of the set counts; further fingers lifted at the same moment are
    // ignored.
    auto* touch = list->items().front().as<UITouch>();
    return touch ? alertButtonAt(layout, touch->locationInView(v)) : -1;
}
}  // namespace

// --- UIAlertView ---

Ref<UIAlertView> UIAlertView::create(const std::string& title, const std::string& message, const Value& delegate,
                                     const std::string& cancelButtonTitle, const std::vector<std::string>& others) {
    auto a = objc::make<UIAlertView>();
    a->title_ = title;
    a->message_ = message;
    a->setDelegate(delegate);
    // The cancel button goes in first, so it gets index 0 and the others follow from 1. With an
    // empty cancel title no button is added, cancel_ stays -1 and the others start at 0.
    if (!cancelButtonTitle.empty()) a->cancel_ = a->addButtonWithTitle(cancelButtonTitle);
    for (auto& o : others) a->addButtonWithTitle(o);
    return a;
}

// Answers the new button's index, which is its place in buttons_; buttons are only ever appended,
// so an index once given stays valid.
long UIAlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return long(buttons_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(long i) const { return titleAt(buttons_, i); }

void UIAlertView::show() {
    assertMainThread("UIAlertView show");
    // A second show while the alert is up does nothing; otherwise it would be listed twice.
    if (visible_) return;
    visible_ = true;
    alertList().emplace_back(this);
    coverKeyWindow(this);
}

// The last field is the destructive index, which an alert does not have, hence -1.
AlertContent UIAlertView::content() const { return {title_, message_, buttons_, cancel_, -1}; }

void UIAlertView::drawRect(CGRect) {
    const AlertContent c = content();
    // Drawing and hit testing both compute the layout from content() and bounds(). Keep the two
    // calls alike, or touches will land on other buttons than the ones drawn.
    drawAlert(UIGraphicsGetCurrentContext(), c, layoutAlert(c, bounds()), bounds());
}

// Any touch ends here while the alert is up; only those on a button act.
void UIAlertView::touchesEndedWithEvent(const Value& touches, const Value&) {
    // Answering a button drops the list's reference, which may be the last one, so this holds the
    // alert until the handler returns.
    Ref<UIAlertView> keep(this);
    if (long i = buttonUnderTouch(this, touches, layoutAlert(content(), bounds())); i >= 0) tapButtonAtIndex(i);
}

void UIAlertView::tapButtonAtIndex(long i) {
    Ref<UIAlertView> keep(this);
    // The delegate may dismiss the alert itself while handling this message; the dismissal below
    // then finds visible_ false and returns, so will-dismiss and did-dismiss are not sent twice.
    tell(delegate(), "alertView:clickedButtonAtIndex:", this, i);
    dismissWithClickedButtonIndexAnimated(i, true);
}

// Removes the alert at once, whatever the animated argument says, and sends both dismissal
// messages back to back. The index is passed on unchecked, so -1 can stand for a dismissal without
// a button.
void UIAlertView::dismissWithClickedButtonIndexAnimated(long i, bool) {
    if (!visible_) return;
    Ref<UIAlertView> keep(this);
    // The state is cleared before the delegate is told, so that the delegate can show this same
    // alert again from its callback and a nested dismissal returns early.
    visible_ = false;
    std::erase(alertList(), keep);
    uncover(this);
    tell(delegate(), "alertView:willDismissWithButtonIndex:", this, i);
    tell(delegate(), "alertView:didDismissWithButtonIndex:", this, i);
}

// Answers a copy, so a caller can dismiss alerts while walking through the result.
std::vector<Ref<UIAlertView>> UIAlertView::shownAlerts() { return alertList(); }

// --- UIActionSheet ---

Ref<UIActionSheet> UIActionSheet::create(const std::string& title, const Value& delegate, const std::string& cancel,
                                         const std::string& destructive, const std::vector<std::string>& others) {
    auto s = objc::make<UIActionSheet>();
    s->title_ = title;
    s->setDelegate(delegate);
    // Indexes are this sheet's own count of what it added.
    long n = 0;
    // Takes "Delete", {"Copy", "Move"} and "Cancel" to the indexes 0, 1, 2 and 3, with destructive
    // 0 and cancel 3. An empty title adds no button and moves the later indexes down by one.
    if (!destructive.empty()) {
        // Sent as a message rather than called directly, so that an Objective-C override of
        // addButtonWithTitle: sees each button.
        send(s, "addButtonWithTitle:", destructive);
        send(s, "setDestructiveButtonIndex:", n++);
    }
    for (auto& o : others) {
        send(s, "addButtonWithTitle:", o);
        ++n;
    }
    if (!cancel.empty()) {
        send(s, "addButtonWithTitle:", cancel);
        send(s, "setCancelButtonIndex:", n++);
    }
    return s;
}

long UIActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return long(buttons_.size()) - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(long i) const { return titleAt(buttons_, i); }

namespace {
// The content of a sheet in a popover: one button per title.
class UIActionSheetController : public UIViewController {
public:
    // Weak, because the sheet itself holds the popover that shows this controller.
    WeakRef<UIActionSheet> sheet;
    void loadView() override {
        auto s = sheet.lock();
        // Each button takes a row of 44 points, 40 for itself and 4 of gap, plus 8 in all for the
        // margins. Three buttons give a height of 140, with the last from 92 to 132. The popover's
        // content size in present uses the same sum, so change both together.
        auto v = UIView::create({{0, 0}, {272, 44.0 * double(s ? s->numberOfButtons() : 0) + 8}});
        setView(v);
        if (!s) return;
        for (long i = 0; i < s->numberOfButtons(); ++i) {
            auto b = UIButton::create({{8, 4 + 44.0 * double(i)}, {256, 40}}, UIButtonTypeRoundedRect);
            b->setTitleForState(s->buttonTitleAtIndex(i), UIControlStateNormal);
            // The tag carries the button's index to buttonTapped, which hands it to the sheet.
            b->setTag(i);
            b->addTargetActionForControlEvents(Value(static_cast<objc::Object*>(this)),
                                               objc::sel_registerName("_buttonTapped:"), UIControlEventTouchUpInside);
            v->addSubview(b);
        }
    }
    void buttonTapped(UIView* b) {
        // The locked reference keeps the sheet alive through the tap; if the sheet is already
        // gone, the tap does nothing.
        if (auto s = sheet.lock(); s && b) s->tapButtonAtIndex(b->tag());
    }
};
}  // namespace

// Shows the sheet in one of two ways: in a popover pointing at rect, when on an iPad with a view
// that is in a window, or otherwise over the key window, where rect plays no part.
void UIActionSheet::present(CGRect rect, UIView* view, bool animated) {
    if (visible_) return;
    Ref<UIActionSheet> keep(this);
    visible_ = true;
    sheetList().emplace_back(this);
    if (isPad() && view && view->window()) {
        auto content = objc::make<UIActionSheetController>();
        content->sheet = this;
        content->setContentSizeForViewInPopover({272, 44.0 * double(buttons_.size()) + 8});
        popover_ = UIPopoverController::create(content);
        // The sheet is the popover's delegate, so popoverControllerDidDismissPopover: reaches it
        // when the popover goes away by itself, and is then answered as a cancel.
        popover_->setDelegate(Value(static_cast<objc::Object*>(this)));
        popover_->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(rect, view, UIPopoverArrowDirectionAny,
                                                                               animated);
        return;
    }
    coverKeyWindow(this);
}

AlertContent UIActionSheet::content() const { return {title_, "", buttons_, cancel_, destructive_}; }

void UIActionSheet::drawRect(CGRect) {
    const AlertContent c = content();
    drawActionSheet(UIGraphicsGetCurrentContext(), c, layoutActionSheet(c, bounds()), bounds());
}

void UIActionSheet::touchesEndedWithEvent(const Value& touches, const Value&) {
    Ref<UIActionSheet> keep(this);
    if (long i = buttonUnderTouch(this, touches, layoutActionSheet(content(), bounds())); i >= 0) tapButtonAtIndex(i);
}

void UIActionSheet::showFromRectInViewAnimated(CGRect rect, UIView* view, bool animated) {
    present(rect, view, animated);
}
// Passes no view to present, so the sheet covers the key window on an iPad as well.
void UIActionSheet::showInView(UIView* view) { present(view ? view->bounds() : CGRect{}, nullptr, true); }
void UIActionSheet::showFromBarButtonItemAnimated(const Value& item, bool animated) {
    // An item that answers no view falls back to covering the key window.
    UIView* v = objc::send(item, "view").as<UIView>();
    present(v ? v->bounds() : CGRect{}, v, animated);
}

// popover_ is not cleared on dismissal, so this can still answer the last popover after the sheet
// has gone; ask isVisible as well when that matters.
UIPopoverController* UIActionSheet::popoverController() const { return popover_.get(); }

void UIActionSheet::tapButtonAtIndex(long i) {
    Ref<UIActionSheet> keep(this);
    tell(delegate(), "actionSheet:clickedButtonAtIndex:", this, i);
    dismissWithClickedButtonIndexAnimated(i, true);
}

void UIActionSheet::dismissWithClickedButtonIndexAnimated(long i, bool animated) {
    if (!visible_) return;
    Ref<UIActionSheet> keep(this);
    // Cleared before the popover is closed, so that if closing it leads back here, the second call
    // returns at once.
    visible_ = false;
    std::erase(sheetList(), keep);
    uncover(this);
    if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(animated);
    tell(delegate(), "actionSheet:willDismissWithButtonIndex:", this, i);
    tell(delegate(), "actionSheet:didDismissWithButtonIndex:", this, i);
}

std::vector<Ref<UIActionSheet>> UIActionSheet::shownSheets() { return sheetList(); }

// --- UIDocumentInteractionController ---

namespace {
// Shared by all document controllers. A menu reads the names when it is presented, so a change
// shows up in the next menu and not in one already open.
std::vector<std::string>& appNames() {
    static std::vector<std::string> n{"Open in Notes", "Open in Books", "Print"};
    return n;
}
std::vector<std::string>& chosen() {
    static std::vector<std::string> c;
    return c;
}
}  // namespace

Ref<UIDocumentInteractionController> UIDocumentInteractionController::create(const Value& url) {
    auto d = objc::make<UIDocumentInteractionController>();
    d->url_ = url;
    return d;
}

bool UIDocumentInteractionController::presentOptionsMenuFromRectInViewAnimated(CGRect rect, UIView* view,
                                                                               bool animated) {
    Ref<UIDocumentInteractionController> keep(this);
    // The old menu must go while optionsMenu_ and titles_ still describe it: its did-dismiss then
    // passes the identity check and is recorded as "", since -1 matches no title.
    if (optionsMenu_ && optionsMenu_->isVisible()) optionsMenu_->dismissWithClickedButtonIndexAnimated(-1, false);
    optionsMenu_ = objc::make<UIActionSheet>();
    optionsMenu_->setDelegate(Value(static_cast<objc::Object*>(this)));
    titles_.clear();
    Value sheet(optionsMenu_);
    for (auto& name : appNames()) {
        send(sheet, "addButtonWithTitle:", name);
        // titles_ mirrors the buttons as they are added, so the outcome can be named from the
        // controller's own list instead of asking the sheet.
        titles_.push_back(name);
    }
    send(sheet, "addButtonWithTitle:", "Cancel");
    titles_.push_back("Cancel");
    // Cancel is the last button: with the three default names it has index 3.
    send(sheet, "setCancelButtonIndex:", long(titles_.size()) - 1);
    send(sheet, "showFromRect:inView:animated:", rect, Value(static_cast<objc::Object*>(view)), animated);
    return true;
}

void UIDocumentInteractionController::dismissMenuAnimated(bool animated) {
    if (optionsMenu_ && optionsMenu_->isVisible()) optionsMenu_->dismissWithClickedButtonIndexAnimated(-1, animated);
}

// Does nothing on the click, because the choice is recorded at did-dismiss, which also comes for
// dismissals without a tap.
void UIDocumentInteractionController::actionSheetClickedButtonAtIndex(const Value&, long) {}

void UIDocumentInteractionController::actionSheetDidDismissWithButtonIndex(const Value& sheet, long index) {
    // Messages from a sheet other than the current menu are ignored, as titles_ would not fit its
    // indexes.
    if (sheet.object() != optionsMenu_.get()) return;
    std::string what;
    // With the default names, index 1 records "Open in Books", 3 records "cancel" and -1 records
    // an empty string.
    if (index == long(titles_.size()) - 1) what = "cancel";
    else if (index >= 0 && index < long(titles_.size())) what = titles_[index];
    chosen().push_back(what);
}

UIPopoverController* UIDocumentInteractionController::popoverController() const {
    return optionsMenu_ && optionsMenu_->isVisible() ? optionsMenu_->popoverController() : nullptr;
}

void UIDocumentInteractionController::setApplicationNames(std::vector<std::string> names) {
    appNames() = std::move(names);
}
std::vector<std::string> UIDocumentInteractionController::applicationNames() { return appNames(); }
std::vector<std::string> UIDocumentInteractionController::chosenActions() { return chosen(); }
void UIDocumentInteractionController::clearChosenActions() { chosen().clear(); }

// --- registration ---

namespace {
// The other titles may come as an array or as one string; anything else, such as nil, gives no
// buttons.
std::vector<std::string> titlesFrom(const Value& v) {
    std::vector<std::string> out;
    if (auto* a = v.as<foundation::NSArray>())
        for (auto& x : a->items()) out.push_back(x.str());
    else if (v.isString()) out.push_back(v.str());
    return out;
}
}  // namespace

// Binds selectors to the C++ methods. It has to run before a sheet is built, since
// UIActionSheet::create and the options menu add their buttons by message send.
void registerAlertClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<UIAlertView>("UIAlertView", "UIView")
        .method("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
                [](Object* self, SEL, Args a) {
                    auto* v = dynamic_cast<UIAlertView*>(self);
                    // With fewer than four arguments the object is returned as it is, without
                    // title or buttons.
                    if (!v || a.size() < 4) return Value(self);
                    v->setTitle(a[0].str());
                    v->setMessage(a[1].str());
                    v->setDelegate(a[2]);
                    if (!a[3].str().empty()) v->setCancelButtonIndex(v->addButtonWithTitle(a[3].str()));
                    if (a.size() > 4)
                        for (auto& t : titlesFrom(a[4])) v->addButtonWithTitle(t);
                    return Value(self);
                })
        .method<&UIAlertView::title>("title")
        .method<&UIAlertView::setTitle>("setTitle:")
        .method<&UIAlertView::message>("message")
        .method<&UIAlertView::setMessage>("setMessage:")
        .method<&UIAlertView::delegate>("delegate")
        .method<&UIAlertView::setDelegate>("setDelegate:")
        .method<&UIAlertView::addButtonWithTitle>("addButtonWithTitle:")
        .method<&UIAlertView::buttonTitleAtIndex>("buttonTitleAtIndex:")
        .method<&UIAlertView::numberOfButtons>("numberOfButtons")
        .method<&UIAlertView::cancelButtonIndex>("cancelButtonIndex")
        .method<&UIAlertView::setCancelButtonIndex>("setCancelButtonIndex:")
        .method<&UIAlertView::show>("show")
        .method<&UIAlertView::isVisible>("isVisible")
        .method<&UIAlertView::dismissWithClickedButtonIndexAnimated>("dismissWithClickedButtonIndex:animated:");
    // The selector must stay the same as the one loadView gives its buttons, or their taps will
    // not arrive.
    objc::ClassBuilder<UIActionSheetController>("_UIActionSheetController", "UIViewController")
        .method<&UIActionSheetController::buttonTapped>("_buttonTapped:");
    objc::ClassBuilder<UIActionSheet>("UIActionSheet", "UIView")
        .method("initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:",
                [](Object* self, SEL, Args a) {
                    auto* s = dynamic_cast<UIActionSheet*>(self);
                    if (!s || a.size() < 4) return Value(self);
                    s->setTitle(a[0].str());
                    s->setDelegate(a[1]);
                    // Counts the buttons as UIActionSheet::create does: destructive, others,
                    // cancel. The arguments come in another order, with cancel in a[2] and
                    // destructive in a[3].
                    long n = 0;
                    if (!a[3].str().empty()) {
                        send(Value(self), "addButtonWithTitle:", a[3].str());
                        send(Value(self), "setDestructiveButtonIndex:", n++);
                    }
                    if (a.size() > 4)
                        for (auto& t : titlesFrom(a[4])) {
                            send(Value(self), "addButtonWithTitle:", t);
                            ++n;
                        }
                    if (!a[2].str().empty()) {
                        send(Value(self), "addButtonWithTitle:", a[2].str());
                        send(Value(self), "setCancelButtonIndex:", n++);
                    }
                    return Value(self);
                })
        .method<&UIActionSheet::title>("title")
        .method<&UIActionSheet::setTitle>("setTitle:")
        .method<&UIActionSheet::delegate>("delegate")
        .method<&UIActionSheet::setDelegate>("setDelegate:")
        .method<&UIActionSheet::addButtonWithTitle>("addButtonWithTitle:")
        .method<&UIActionSheet::setCancelButtonIndex>("setCancelButtonIndex:")
        .method<&UIActionSheet::setDestructiveButtonIndex>("setDestructiveButtonIndex:")
        .method<&UIActionSheet::cancelButtonIndex>("cancelButtonIndex")
        .method<&UIActionSheet::destructiveButtonIndex>("destructiveButtonIndex")
        .method<&UIActionSheet::buttonTitleAtIndex>("buttonTitleAtIndex:")
        .method<&UIActionSheet::numberOfButtons>("numberOfButtons")
        .method<&UIActionSheet::actionSheetStyle>("actionSheetStyle")
        .method<&UIActionSheet::setActionSheetStyle>("setActionSheetStyle:")
        .method<&UIActionSheet::showFromRectInViewAnimated>("showFromRect:inView:animated:")
        .method<&UIActionSheet::showInView>("showInView:")
        .method<&UIActionSheet::showFromBarButtonItemAnimated>("showFromBarButtonItem:animated:")
        .method<&UIActionSheet::isVisible>("isVisible")
        .method<&UIActionSheet::dismissWithClickedButtonIndexAnimated>("dismissWithClickedButtonIndex:animated:")
        .method("popoverControllerDidDismissPopover:", [](Object* self, SEL, Args) {
            // The popover closed without a button being tapped, so the sheet ends with its cancel
            // index, or -1 if it has none; if the sheet was already dismissed, nothing more is
            // sent.
            if (auto* s = dynamic_cast<UIActionSheet*>(self))
                s->dismissWithClickedButtonIndexAnimated(s->cancelButtonIndex(), false);
            return Value();
        });
    objc::ClassBuilder<UIDocumentInteractionController>("UIDocumentInteractionController", "NSObject")
        .classMethod("interactionControllerWithURL:",
                     [](Object*, SEL, Args a) {
                         return Value(UIDocumentInteractionController::create(a.empty() ? Value() : a[0]));
                     })
        .method<&UIDocumentInteractionController::URL>("URL")
        .method<&UIDocumentInteractionController::setURL>("setURL:")
        .method<&UIDocumentInteractionController::delegate>("delegate")
        .method<&UIDocumentInteractionController::setDelegate>("setDelegate:")
        .method<&UIDocumentInteractionController::actionSheetClickedButtonAtIndex>("actionSheet:clickedButtonAtIndex:")
        .method<&UIDocumentInteractionController::actionSheetDidDismissWithButtonIndex>(
            "actionSheet:didDismissWithButtonIndex:")
        .method<&UIDocumentInteractionController::presentOptionsMenuFromRectInViewAnimated>(
            "presentOptionsMenuFromRect:inView:animated:")
        .method<&UIDocumentInteractionController::dismissMenuAnimated>("dismissMenuAnimated:")
        .method<&UIDocumentInteractionController::popoverController>("popoverController")
        .ivar<&UIDocumentInteractionController::optionsMenu_>("_optionsMenu");
}

}  // namespace uikit
