/*
 * Keeps the targets of a gesture and messages them when its state changes. Targets are added by
 * constructor, by initWithTarget:action: or by addTargetAction, and setState is the one place that
 * sends to them. The location is stored in window coordinates and converted when asked for. The
 * tap and long-press kinds share this machinery and add just their own settings.
 */
#include "uikit/gestures/ui_gesture_recognizer.h"

#include "objc/class_builder.h"

namespace uikit {

UIGestureRecognizer::UIGestureRecognizer(const Value& target, const std::string& action) {
    addTargetAction(target, objc::sel_registerName(action));
}

void UIGestureRecognizer::initWithTargetAction(const Value& target, objc::SEL action) {
    addTargetAction(target, action);
}

void UIGestureRecognizer::addTargetAction(const Value& target, objc::SEL action) {
    // An entry without a selector could not be sent, so it is dropped here. Duplicates are not
    // checked: the same pair added twice is messaged twice.
    if (!action) return;
    targets_.push_back({WeakRef<objc::Object>(target.object()), action});
}

// A nil target or a null action works as a wildcard. A nil target with an action removes that
// action for every target, and nil with null empties the list.
void UIGestureRecognizer::removeTargetAction(const Value& target, objc::SEL action) {
    std::erase_if(targets_, [&](const Target& t) {
        return (target.isNil() || t.target.refersTo(target.object())) && (!action || t.action == action);
    });
}

void UIGestureRecognizer::setState(long s) {
    state_ = s;
    // The state is already stored, so a disabled recogniser still reports it through state() but
    // sends nothing. The old state is not compared, so setting "changed" again sends again.
    if (!enabled_) return;
    if (s == UIGestureRecognizerStatePossible || s == UIGestureRecognizerStateFailed) return;
    // An action may release the last outside reference to this recogniser; this one keeps it alive
    // until the loop ends.
    Ref<UIGestureRecognizer> keep(this);
    auto targets = targets_;  // an action may change the list
    for (auto& t : targets) {
        // Targets that have died are passed over, though their entries stay in the list. The lock
        // also holds a live target through its own action.
        if (auto obj = t.target.lock()) {
            const Value arg(static_cast<objc::Object*>(this));
            objc::objc_msgSend(obj.get(), t.action, {&arg, 1});
        }
    }
}

CGPoint UIGestureRecognizer::locationInView(UIView* v) const {
    // With no view the raw window point is the answer. Otherwise the null source view stands for
    // the window in the conversion.
    if (!v) return location_;
    return v->convertPointFromView(location_, nullptr);
}

// Entries whose target has died are still listed, since the names come from the selectors alone.
std::string UIGestureRecognizer::targetSummary() const {
    std::string out;
    for (auto& t : targets_) {
        if (!out.empty()) out += ",";
        out += objc::sel_getName(t.action);
    }
    return out;
}

Ref<UITapGestureRecognizer> UITapGestureRecognizer::create(const Value& target, const std::string& action) {
    return objc::make<UITapGestureRecognizer>(target, action);
}

Ref<UILongPressGestureRecognizer> UILongPressGestureRecognizer::create(const Value& target, const std::string& action) {
    return objc::make<UILongPressGestureRecognizer>(target, action);
}

void registerGestureClasses() {
    objc::ClassBuilder<UIGestureRecognizer>("UIGestureRecognizer", "NSObject")
        .method("initWithTarget:action:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    // initWithTargetAction returns nothing, but an init message must answer the
                    // object, so a lambda wraps it. With a wrong class or fewer than two arguments
                    // no target is added and self is still returned.
                    if (auto* g = dynamic_cast<UIGestureRecognizer*>(self); g && a.size() >= 2)
                        g->initWithTargetAction(a[0], a[1].sel());
                    return Value(self);
                })
        .method<&UIGestureRecognizer::addTargetAction>("addTarget:action:")
        .method<&UIGestureRecognizer::removeTargetAction>("removeTarget:action:")
        .method<&UIGestureRecognizer::state>("state")
        .method<&UIGestureRecognizer::setState>("setState:")
        .method<&UIGestureRecognizer::view>("view")
        .method<&UIGestureRecognizer::isEnabled>("isEnabled")
        .method<&UIGestureRecognizer::setEnabled>("setEnabled:")
        .method<&UIGestureRecognizer::cancelsTouchesInView>("cancelsTouchesInView")
        .method<&UIGestureRecognizer::setCancelsTouchesInView>("setCancelsTouchesInView:")
        .method<&UIGestureRecognizer::locationInView>("locationInView:");
    objc::ClassBuilder<UITapGestureRecognizer>("UITapGestureRecognizer", "UIGestureRecognizer")
        .method<&UITapGestureRecognizer::numberOfTapsRequired>("numberOfTapsRequired")
        .method<&UITapGestureRecognizer::setNumberOfTapsRequired>("setNumberOfTapsRequired:");
    objc::ClassBuilder<UILongPressGestureRecognizer>("UILongPressGestureRecognizer", "UIGestureRecognizer")
        .method<&UILongPressGestureRecognizer::minimumPressDuration>("minimumPressDuration")
        .method<&UILongPressGestureRecognizer::setMinimumPressDuration>("setMinimumPressDuration:");
}

}  // namespace uikit
