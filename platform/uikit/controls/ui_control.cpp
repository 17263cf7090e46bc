/*
 * Draws labels, images and progress bars, and turns touches on controls into messages to
 * registered targets. A touch sets the tracking and highlight flags, then
 * sendActionsForControlEvents() matches the event bits against the action list and messages each
 * target, or searches the responder chain when none was given. A button keeps titles, images and
 * colours per state in maps and shows them through a label and an image view that layoutSubviews()
 * adds or removes as the current state needs.
 */
#include "uikit/controls/ui_control.h"

#include <algorithm>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/bars/info_glyph.h"
#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/views/ui_window.h"

namespace uikit {

// --- UILabel ---

UILabel::UILabel() { setUserInteractionEnabled(false); }
Ref<UILabel> UILabel::create(CGRect frame) {
    auto l = objc::make<UILabel>();
    l->setFrame(frame);
    return l;
}
// With no font set the system font at 17 points is used. The stored value stays null, so passing
// null to setFont() brings the default back.
Ref<UIFont> UILabel::font() const { return font_ ? font_ : UIFont::systemFontOfSize(17); }
void UILabel::setFont(const Ref<UIFont>& f) { font_ = f; }
Ref<UIColor> UILabel::textColor() const { return color_ ? color_ : UIColor::blackColor(); }
void UILabel::setTextColor(const Ref<UIColor>& c) { color_ = c; }

// The text is laid out in a rectangle of the bounds' size at the origin. A line count of 1 cuts
// the tail; any other count, 0 included, wraps at words.
void UILabel::drawRect(CGRect) {
    if (text_.empty()) return;
    textColor()->setFill();
    CGRect b = bounds();
    uikit::drawCentredInRect(text_, {{0, 0}, b.size}, font().get(),
                             lines_ == 1 ? UILineBreakModeTailTruncation : UILineBreakModeWordWrap,
                             static_cast<UITextAlignment>(alignment_));
}

CGSize UILabel::sizeThatFits(CGSize) { return sizeWithFont(text_, font().get()); }
std::string UILabel::treeLabel() const { return "UILabel \"" + text_ + "\""; }

// --- UIImageView ---

UIImageView::UIImageView() { setUserInteractionEnabled(false); }

// The view takes the image's size, at the origin. A later setImage() changes the picture but not
// the frame, and drawing then scales it to the bounds.
Ref<UIImageView> UIImageView::create(const Ref<UIImage>& image) {
    auto v = objc::make<UIImageView>();
    v->setImage(image);
    if (image) v->setFrame({{0, 0}, image->size()});
    return v;
}
Ref<UIImage> UIImageView::image() const { return image_; }
void UIImageView::setImage(const Ref<UIImage>& i) {
    image_ = i;
    setNeedsDisplay();
}
void UIImageView::drawRect(CGRect) {
    if (image_) CGContextDrawImage(UIGraphicsGetCurrentContext(), bounds(), image_.get());
}

// --- UIControl ---

void UIControl::addTargetActionForControlEvents(const Value& target, objc::SEL action, unsigned long events) {
    // Each entry keeps at least one event bit, so an empty mask is refused. The same target and
    // action given again widen the existing entry: touch down, then touch up inside, makes one
    // entry with both bits. `hasTarget` tells an entry made without a target from one whose target
    // has since died.
    if (!action || !events) return;
    for (auto& a : actions_)
        if (a.action == action && a.target.refersTo(target.object()) && a.hasTarget == target.isObject()) {
            a.events |= events;
            return;
        }
    actions_.push_back({WeakRef<objc::Object>(target.object()), target.isObject(), action, events});
}

// A nil target matches every entry and a null action matches every action, so passing both clears
// the given events everywhere. An entry for touch down and touch cancel keeps touch cancel when
// touch down is removed; one left with no bits is erased.
void UIControl::removeTargetActionForControlEvents(const Value& target, objc::SEL action, unsigned long events) {
    for (auto& a : actions_)
        if ((target.isNil() || a.target.refersTo(target.object())) && (!action || a.action == action))
            a.events &= ~events;
    std::erase_if(actions_, [](const Action& a) { return a.events == 0; });
}

void UIControl::sendActionsForControlEvents(unsigned long events) {
    // A handler may drop the control or change its actions. `keep` holds the control to the end,
    // and the loop runs over a copy, so an entry added now waits for the next event and one
    // removed now is still sent this time.
    Ref<UIControl> keep(this);
    auto actions = actions_;
    for (auto& a : actions) {
        if (!(a.events & events)) continue;
        Value target;
        // An entry whose target has died is skipped and must not fall through to the chain search,
        // which could reach an object that was not registered.
        if (a.hasTarget) {
            auto t = a.target.lock();
            if (!t) continue;  // the target is gone
            target = Value(t);
        } else {
            // No target: the first responder chain member that answers, from this control up.
            for (Value r(static_cast<objc::Object*>(this)); r.isObject(); r = objc::send(r, "nextResponder"))
                if (objc::respondsToSelector(r.object(), a.action)) {
                    target = r;
                    break;
                }
            if (!target.isObject()) continue;
        }
        const Value arg(static_cast<objc::Object*>(this));
        objc::objc_msgSend(target.object(), a.action, {&arg, 1});
    }
}

// Dead targets and entries without a target are left out. An object registered with two actions
// has two entries and is listed twice.
Value UIControl::allTargets() const {
    std::vector<Value> items;
    for (auto& a : actions_)
        if (auto t = a.target.lock()) items.emplace_back(t);
    return foundation::NSArray::create(std::move(items));
}

std::vector<std::string> UIControl::actionsForEvent(unsigned long event) const {
    std::vector<std::string> out;
    for (auto& a : actions_)
        if (a.events & event) out.push_back(objc::sel_getName(a.action));
    return out;
}

void UIControl::touchesBeganWithEvent(const Value&, const Value&) {
    // A disabled control does not start tracking, so the end or cancel of the same touch sends
    // nothing either.
    if (!enabled_) return;
    tracking_ = true;
    highlighted_ = true;
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesEndedWithEvent(const Value&, const Value&) {
    bool wasTracking = tracking_;
    tracking_ = false;
    highlighted_ = false;
    // A control that left the screen while held (its bar changed) does nothing.
    if (wasTracking && enabled_ && window()) sendActionsForControlEvents(UIControlEventTouchUpInside);
}

// Unlike the end of a touch, a cancel asks just for tracking: it is sent even if the control was
// disabled or left its window in between.
void UIControl::touchesCancelledWithEvent(const Value&, const Value&) {
    bool wasTracking = tracking_;
    tracking_ = false;
    highlighted_ = false;
    if (wasTracking) sendActionsForControlEvents(UIControlEventTouchCancel);
}

// --- UIButton ---

UIButton::UIButton() : titleLabel_(objc::make<UILabel>()), imageView_(objc::make<UIImageView>()) {
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(15));
    titleLabel_->setTextAlignment(1);
    setOpaque(false);
}

Ref<UIButton> UIButton::buttonWithType(long type) {
    auto b = objc::make<UIButton>();
    b->setButtonType(type);
    return b;
}

// The frame is set after the type because the info, disclosure and contact types set their own 22
// by 22 frame, which would replace the caller's.
Ref<UIButton> UIButton::create(CGRect frame, long type) {
    auto b = buttonWithType(type);
    b->setFrame(frame);
    return b;
}

void UIButton::setButtonType(long t) {
    type_ = t;
    if (t == UIButtonTypeInfoLight || t == UIButtonTypeInfoDark || t == UIButtonTypeDetailDisclosure ||
        t == UIButtonTypeContactAdd)
        setFrame({{0, 0}, {22, 22}});
    if (t == UIButtonTypeRoundedRect) setBackgroundColor(UIColor::whiteColor());
}

void UIButton::setTitleForState(const std::string& title, unsigned long state) {
    titles_[state] = title;
    titleLabel_->setText(currentTitle());
    setNeedsLayout();
}

// A state without its own title falls back to the normal one, and to an empty string if there is
// none. A title set to an empty string counts as present, so it hides the normal title in that
// state.
std::string UIButton::titleForState(unsigned long state) const {
    auto it = titles_.find(state);
    if (it != titles_.end()) return it->second;
    it = titles_.find(UIControlStateNormal);
    return it == titles_.end() ? std::string() : it->second;
}

// One state wins when several hold: disabled, then highlighted, then selected. A selected button
// that is pressed asks for the highlighted title, and with none set shows the normal title, not
// the selected one.
std::string UIButton::currentTitle() const {
    unsigned long state = !isEnabled()      ? UIControlStateDisabled
                          : isHighlighted() ? UIControlStateHighlighted
                          : isSelected()    ? UIControlStateSelected
                                            : UIControlStateNormal;
    return titleForState(state);
}

// Null removes the entry, so the state falls back to the normal image; kept as null it would
// instead hide that image.
void UIButton::setImageForState(const Ref<UIImage>& image, unsigned long state) {
    if (image) images_[state] = image;
    else images_.erase(state);
    imageView_->setImage(currentImage());
    setNeedsLayout();
}

Ref<UIImage> UIButton::imageForState(unsigned long state) const {
    auto it = images_.find(state);
    if (it != images_.end()) return it->second;
    it = images_.find(UIControlStateNormal);
    return it == images_.end() ? nullptr : it->second;
}

Ref<UIImage> UIButton::currentImage() const {
    return imageForState(isSelected() ? UIControlStateSelected : UIControlStateNormal);
}

void UIButton::setTitleColorForState(const Ref<UIColor>& c, unsigned long state) {
    titleColors_[state] = c;
    // The normal colour goes straight to the label; its presence in the map also turns off the
    // default colour in layoutSubviews().
    if (state == UIControlStateNormal) titleLabel_->setTextColor(c);
}

void UIButton::layoutSubviews() {
    CGRect b = bounds();
    // Image and title are subviews so that they are drawn; they fill the button.
    if (currentImage()) {
        // Index 0 puts the image below the title. The superview check avoids adding a view again
        // that is already in place.
        if (imageView_->superview() != this) insertSubviewAtIndex(imageView_, 0);
        imageView_->setFrame(b);
    } else if (imageView_->superview() == this) {
        imageView_->removeFromSuperview();
    }
    if (!currentTitle().empty()) {
        if (titleLabel_->superview() != this) addSubview(titleLabel_);
        titleLabel_->setFrame(b);
        // Runs on each layout with a title while no normal colour is set, so a colour given
        // straight to the title label is replaced; setTitleColorForState() with the normal state
        // keeps one.
        if (!titleColors_.count(UIControlStateNormal))
            titleLabel_->setTextColor(type_ == UIButtonTypeRoundedRect
                                          ? UIColor::colorWithRedGreenBlueAlpha(0.2, 0.3, 0.5, 1)
                                          : UIColor::whiteColor());
    } else if (titleLabel_->superview() == this) {
        titleLabel_->removeFromSuperview();
    }
}

void UIButton::drawRect(CGRect) {
    if (type_ == UIButtonTypeInfoLight || type_ == UIButtonTypeInfoDark)
        drawInfoGlyph(UIGraphicsGetCurrentContext(), bounds(), type_ == UIButtonTypeInfoLight, isEnabled());
}

std::string UIButton::treeLabel() const {
    std::string s = "UIButton";
    if (!currentTitle().empty()) s += " \"" + currentTitle() + "\"";
    if (tag()) s += " tag=" + std::to_string(tag());
    if (currentImage()) s += " image";
    return s;
}

// --- UIProgressView ---

Ref<UIProgressView> UIProgressView::create(long style) {
    auto p = objc::make<UIProgressView>(style);
    p->setFrame({{0, 0}, {150, 9}});
    return p;
}

// Clamped so that the filled part in drawRect() stays within the bar: 1.4 is kept as 1 and -0.2 as
// 0. At 0.4 a bar 150 wide is filled for 60 from the left.
void UIProgressView::setProgress(double p) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void UIProgressView::drawRect(CGRect) {
    auto ctx = UIGraphicsGetCurrentContext();
    CGRect b = bounds();
    CGContextSetGrayFillColor(ctx, 0.85, 1);
    CGContextFillRect(ctx, b);
    CGContextSetRGBFillColor(ctx, 0.2, 0.45, 0.9, 1);
    CGContextFillRect(ctx, {{0, 0}, {b.size.width * progress_, b.size.height}});
}

std::string UIProgressView::treeLabel() const {
    // Adding 0.5 before the cut to an integer rounds to the nearest percent: 0.256 gives 26.1 and
    // shows 26%.
    return "UIProgressView " + std::to_string(static_cast<int>(progress_ * 100 + 0.5)) + "%";
}

// --- registration ---

void registerControlClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<UILabel>("UILabel", "UIView")
        .method<&UILabel::text>("text")
        .method<&UILabel::setText>("setText:")
        .method<&UILabel::font>("font")
        .method<&UILabel::setFont>("setFont:")
        .method<&UILabel::textColor>("textColor")
        .method<&UILabel::setTextColor>("setTextColor:")
        .method<&UILabel::textAlignment>("textAlignment")
        .method<&UILabel::setTextAlignment>("setTextAlignment:")
        .method<&UILabel::numberOfLines>("numberOfLines")
        .method<&UILabel::setNumberOfLines>("setNumberOfLines:");
    objc::ClassBuilder<UIImageView>("UIImageView", "UIView")
        .method("initWithImage:",
                [](Object* self, SEL, Args a) {
                    if (auto* v = dynamic_cast<UIImageView*>(self); v && !a.empty()) {
                        auto img = a[0].ref<UIImage>();
                        v->setImage(img);
                        if (img) v->setFrame({{0, 0}, img->size()});
                    }
                    return Value(self);
                })
        .method<&UIImageView::image>("image")
        .method<&UIImageView::setImage>("setImage:");
    objc::ClassBuilder<UIControl>("UIControl", "UIView")
        .method<&UIControl::addTargetActionForControlEvents>("addTarget:action:forControlEvents:")
        .method<&UIControl::removeTargetActionForControlEvents>("removeTarget:action:forControlEvents:")
        .method<&UIControl::sendActionsForControlEvents>("sendActionsForControlEvents:")
        .method<&UIControl::allTargets>("allTargets")
        .method<&UIControl::isEnabled>("isEnabled")
        .method<&UIControl::setEnabled>("setEnabled:")
        .method<&UIControl::isHighlighted>("isHighlighted")
        .method<&UIControl::setHighlighted>("setHighlighted:")
        .method<&UIControl::isSelected>("isSelected")
        .method<&UIControl::setSelected>("setSelected:")
        .method<&UIControl::isTracking>("isTracking");
    objc::ClassBuilder<UIButton>("UIButton", "UIControl")
        .classMethod("buttonWithType:",
                     [](Object*, SEL, Args a) { return Value(UIButton::buttonWithType(a.empty() ? 0 : a[0].toInt())); })
        .method<&UIButton::buttonType>("buttonType")
        .method<&UIButton::setTitleForState>("setTitle:forState:")
        .method<&UIButton::titleForState>("titleForState:")
        .method<&UIButton::currentTitle>("currentTitle")
        .method<&UIButton::setImageForState>("setImage:forState:")
        .method<&UIButton::imageForState>("imageForState:")
        .method<&UIButton::currentImage>("currentImage")
        .method<&UIButton::setTitleColorForState>("setTitleColor:forState:")
        .method<&UIButton::titleLabel>("titleLabel")
        .method<&UIButton::imageView>("imageView");
    objc::ClassBuilder<UIProgressView>("UIProgressView", "UIView")
        .method("initWithProgressViewStyle:",
                [](Object* self, SEL, Args a) {
                    // Gives the same 150 by 9 frame as create(); a missing style counts as 0.
                    if (auto* p = dynamic_cast<UIProgressView*>(self)) {
                        p->initWithProgressViewStyle(a.empty() ? 0 : a[0].toInt());
                        p->setFrame({{0, 0}, {150, 9}});
                    }
                    return Value(self);
                })
        .method<&UIProgressView::progress>("progress")
        .method<&UIProgressView::setProgress>("setProgress:")
        .method<&UIProgressView::setProgressAnimated>("setProgress:animated:")
        .method<&UIProgressView::progressViewStyle>("progressViewStyle");
}

}  // namespace uikit
