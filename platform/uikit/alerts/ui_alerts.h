#pragma once
// Alerts and action sheets. Showing one records it in the list of what is
// shown, which the automation reads and answers; choosing a button tells
// the delegate by message send (clicked, then did-dismiss) and removes it.
// While shown, one lies over the whole key window: it draws the dimmed
// screen with its box, and takes every touch, answering those on its
// buttons as their taps.
#include <string>
#include <vector>

#include "uikit/alerts/alert_drawing.h"
#include "uikit/views/ui_view.h"

namespace uikit {

class UIPopoverController;

class UIAlertView : public UIView {
public:
    UIAlertView() = default;
    static Ref<UIAlertView> create(const std::string& title, const std::string& message, const Value& delegate,
                                   const std::string& cancelButtonTitle, const std::vector<std::string>& others = {});
    std::string title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::string message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }
    long addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(long i) const;
    long numberOfButtons() const { return long(buttons_.size()); }
    long cancelButtonIndex() const { return cancel_; }
    void setCancelButtonIndex(long i) { cancel_ = i; }
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    void show();
    bool isVisible() const { return visible_; }
    // As the user's tap: clicked, then dismissed.
    void tapButtonAtIndex(long i);
    void dismissWithClickedButtonIndexAnimated(long i, bool animated);

    static std::vector<Ref<UIAlertView>> shownAlerts();

    AlertContent content() const;
    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const Value&, const Value&) override {}
    void touchesMovedWithEvent(const Value&, const Value&) override {}
    void touchesEndedWithEvent(const Value& touches, const Value& event) override;
    void touchesCancelledWithEvent(const Value&, const Value&) override {}

private:
    std::string title_, message_;
    WeakRef<objc::Object> delegate_;
    std::vector<std::string> buttons_;
    long cancel_ = -1;
    bool visible_ = false;
};

class UIActionSheet : public UIView {
public:
    UIActionSheet() = default;
    // Adds its buttons through `addButtonWithTitle:` by message send,
    // destructive first, then the others, then cancel.
    static Ref<UIActionSheet> create(const std::string& title, const Value& delegate, const std::string& cancel,
                                     const std::string& destructive, const std::vector<std::string>& others = {});
    std::string title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }
    long addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(long i) const;
    long numberOfButtons() const { return long(buttons_.size()); }
    long cancelButtonIndex() const { return cancel_; }
    void setCancelButtonIndex(long i) { cancel_ = i; }
    long destructiveButtonIndex() const { return destructive_; }
    void setDestructiveButtonIndex(long i) { destructive_ = i; }
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    long actionSheetStyle() const { return style_; }
    void setActionSheetStyle(long s) { style_ = s; }

    // On an iPad a sheet shown from a rectangle or a bar item lies in a popover.
    void showFromRectInViewAnimated(CGRect rect, UIView* view, bool animated);
    void showInView(UIView* view);
    void showFromBarButtonItemAnimated(const Value& item, bool animated);
    bool isVisible() const { return visible_; }
    UIPopoverController* popoverController() const;
    void tapButtonAtIndex(long i);
    void dismissWithClickedButtonIndexAnimated(long i, bool animated);

    static std::vector<Ref<UIActionSheet>> shownSheets();

    AlertContent content() const;
    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const Value&, const Value&) override {}
    void touchesMovedWithEvent(const Value&, const Value&) override {}
    void touchesEndedWithEvent(const Value& touches, const Value& event) override;
    void touchesCancelledWithEvent(const Value&, const Value&) override {}

private:
    void present(CGRect rect, UIView* view, bool animated);
    std::string title_;
    WeakRef<objc::Object> delegate_;
    std::vector<std::string> buttons_;
    long cancel_ = -1, destructive_ = -1, style_ = 0;
    bool visible_ = false;
    Ref<UIPopoverController> popover_;
};

// Offers a document to other applications through its options sheet.
class UIDocumentInteractionController : public objc::NSObject {
public:
    static Ref<UIDocumentInteractionController> create(const Value& url);
    Value URL() const { return url_; }
    void setURL(const Value& u) { url_ = u; }
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }
    // Builds the options sheet (its buttons by message send) and shows it.
    bool presentOptionsMenuFromRectInViewAnimated(CGRect rect, UIView* view, bool animated);
    void dismissMenuAnimated(bool animated);
    void actionSheetClickedButtonAtIndex(const Value& sheet, long index);
    void actionSheetDidDismissWithButtonIndex(const Value& sheet, long index);
    UIPopoverController* popoverController() const;
    UIActionSheet* optionsMenu() const { return optionsMenu_.get(); }

    // The applications offered in the sheet ("Open in Notes", ...).
    static void setApplicationNames(std::vector<std::string> names);
    static std::vector<std::string> applicationNames();
    // What each dismissal chose, by the controller's own button list
    // ("cancel" for the cancel button, "" for an index it does not know).
    static std::vector<std::string> chosenActions();
    static void clearChosenActions();

private:
    friend void registerAlertClasses();
    Value url_;
    WeakRef<objc::Object> delegate_;
    Ref<UIActionSheet> optionsMenu_;
    std::vector<std::string> titles_;  // in the order this controller added them
};

void registerAlertClasses();

}  // namespace uikit
