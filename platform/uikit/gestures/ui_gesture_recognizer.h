#pragma once
// Gesture recognisers: a tap recogniser ends (state 3) when a tap lands on
// its view or inside it; a long-press recogniser begins (1), changes (2) and
// ends (3). Each state change sends the actions to their targets by message
// send, with the recogniser as the argument.
#include <string>
#include <vector>

#include "uikit/views/ui_view.h"

namespace uikit {

class UIGestureRecognizer : public objc::NSObject {
public:
    UIGestureRecognizer() = default;
    UIGestureRecognizer(const Value& target, const std::string& action);
    // `initWithTarget:action:` for instances made by `alloc`.
    void initWithTargetAction(const Value& target, objc::SEL action);

    void addTargetAction(const Value& target, objc::SEL action);
    void removeTargetAction(const Value& target, objc::SEL action);
    long state() const { return state_; }
    // Moves to a state and tells the targets, as the recogniser does when
    // it sees the touches of its gesture.
    void setState(long s);
    UIView* view() const { return view_.lock().get(); }
    void setView(UIView* v) { view_ = v; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    CGPoint locationInView(UIView* v) const;
    void setLocation(CGPoint windowPoint) { location_ = windowPoint; }

    virtual bool isTap() const { return false; }
    virtual bool isLongPress() const { return false; }
    std::string targetSummary() const;  // the action names, for the screen tree

private:
    struct Target {
        WeakRef<objc::Object> target;
        objc::SEL action;
    };
    std::vector<Target> targets_;
    WeakRef<UIView> view_;
    long state_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    CGPoint location_{};
};

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    static Ref<UITapGestureRecognizer> create(const Value& target, const std::string& action);
    bool isTap() const override { return true; }
    long numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(long n) { taps_ = n; }

private:
    long taps_ = 1;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    static Ref<UILongPressGestureRecognizer> create(const Value& target, const std::string& action);
    bool isLongPress() const override { return true; }
    double minimumPressDuration() const { return minimum_; }
    void setMinimumPressDuration(double d) { minimum_ = d; }

private:
    double minimum_ = 0.5;
};

void registerGestureClasses();

}  // namespace uikit
