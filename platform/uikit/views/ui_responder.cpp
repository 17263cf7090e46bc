/*
 * Implements the responder chain and the single first responder that all responders share. Taking
 * the role first asks the current holder to resign, and a refusal leaves things as they were.
 * Touch handlers do nothing themselves but pass the same message to the next responder, so an
 * event climbs until some class overrides the handler and stops forwarding.
 */
#include "uikit/views/ui_responder.h"

#include "objc/class_builder.h"

namespace uikit {

namespace {
// Held weakly, so being first responder doesn't keep an object alive. The function-local static is
// built on first use.
WeakRef<UIResponder>& firstResponder() {
    static WeakRef<UIResponder> r;
    return r;
}
}  // namespace

Value UIResponder::nextResponder() { return Value(); }

bool UIResponder::becomeFirstResponder() {
    if (auto cur = firstResponder().lock(); cur && cur.get() != this) {
        // Sent as a message so that a replaced resignFirstResponder gets its say. The holder
        // clears the shared reference itself before it is set below.
        if (!objc::send(cur, "resignFirstResponder").toBool()) return false;
    }
    firstResponder() = this;
    return true;
}

bool UIResponder::resignFirstResponder() {
    // Only the holder may clear the role; a resign from another responder must not take it away.
    if (firstResponder().refersTo(this)) firstResponder() = nullptr;
    return true;
}

bool UIResponder::isFirstResponder() const { return firstResponder().refersTo(this); }

void UIResponder::touchesBeganWithEvent(const Value& t, const Value& e) {
    objc::send(nextResponder(), "touchesBegan:withEvent:", t, e);
}
void UIResponder::touchesMovedWithEvent(const Value& t, const Value& e) {
    objc::send(nextResponder(), "touchesMoved:withEvent:", t, e);
}
void UIResponder::touchesEndedWithEvent(const Value& t, const Value& e) {
    objc::send(nextResponder(), "touchesEnded:withEvent:", t, e);
}
void UIResponder::touchesCancelledWithEvent(const Value& t, const Value& e) {
    objc::send(nextResponder(), "touchesCancelled:withEvent:", t, e);
}

void registerResponderClass() {
    objc::ClassBuilder<UIResponder>("UIResponder", "NSObject")
        .method<&UIResponder::nextResponder>("nextResponder")
        .method<&UIResponder::becomeFirstResponder>("becomeFirstResponder")
        .method<&UIResponder::resignFirstResponder>("resignFirstResponder")
        .method<&UIResponder::isFirstResponder>("isFirstResponder")
        .method<&UIResponder::canBecomeFirstResponder>("canBecomeFirstResponder")
        .method<&UIResponder::touchesBeganWithEvent>("touchesBegan:withEvent:")
        .method<&UIResponder::touchesMovedWithEvent>("touchesMoved:withEvent:")
        .method<&UIResponder::touchesEndedWithEvent>("touchesEnded:withEvent:")
        .method<&UIResponder::touchesCancelledWithEvent>("touchesCancelled:withEvent:");
}

}  // namespace uikit
