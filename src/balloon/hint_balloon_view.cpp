/*
 * Draws a speech bubble whose pointer aims at another view, filled with text or a custom view, and
 * takes it down on a tap or a notification. Presenting measures the content and works out
 * contentFrame_, titleHeight_, pointerX_ and pointDirection_; layout and drawing only read these,
 * so they depend on a presentation having come first. A button spread over the container catches
 * taps outside the bubble, and maskView_, which holds it, also marks the balloon as being on
 * screen. Taps and the hide notification end in dismissAnimated and then tell the delegate, while
 * a direct call to dismissAnimated tells it nothing. The last function makes the class reachable
 * by selector.
 */
#include "balloon/hint_balloon_view.h"

#include <algorithm>
#include <cmath>

#include "objc/class_builder.h"
#include "uikit/animation/animation.h"
#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/views/ui_window.h"

namespace bl {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSideInset = 5;  // between the rounded edge and the content
constexpr double kTargetGap = 2;  // between the pointer's tip and the target
// Extra height below the bubble for the shadow that drawRect casts: offset 3 plus blur 5. A larger
// shadow needs a larger value here, or the view's lower edge cuts it off.
constexpr double kShadowRoom = 8;
constexpr double kSlideDistance = 10;
constexpr double kShowDuration = 0.2;
constexpr double kSettleDuration = 0.1;
constexpr unsigned long kFlexibleSize = 2 | 16;  // width and height
constexpr unsigned long kTouchUpInside = 64;

// Height is left unbounded, so only the width makes the text wrap. drawRect has to use the same
// font and line break mode, or the text will not fit the size measured here.
objc::CGSize textSize(const std::string& text, const uikit::UIFont* font, double width) {
    return uikit::sizeWithFont(text, font, objc::CGSize{width, uikit::CGFLOAT_MAX_HEIGHT},
                               uikit::UILineBreakModeWordWrap);
}

// The view of the first view controller on the chain that starts at the
// target's superview's next responder, else the target's window.
uikit::UIView* containerFor(uikit::UIView* target) {
    // Without the class the walk finds no match, runs to the end of the responder chain and falls
    // back to the window.
    objc::Class* vcClass = objc::objc_getClass("UIViewController");
    if (uikit::UIView* super = target->superview()) {
        objc::Value responder = objc::send(super, "nextResponder");
        while (objc::Object* r = responder.object()) {
            if (vcClass && r->isa()->isSubclassOf(vcClass)) return objc::send(responder, "view").as<uikit::UIView>();
            responder = objc::send(responder, "nextResponder");
        }
    }
    // Null for a target that is in no window; presentPointingAtViewAnimated then gives up before
    // changing anything on screen.
    return target->window();
}

}  // namespace

// Goes through initWithFrame so that a balloon from objc::make already has its defaults and its
// observer when the functions below fill in the content.
HintBalloonView::HintBalloonView() { initWithFrame(objc::CGRect{}); }

void HintBalloonView::initWithFrame(objc::CGRect frame) {
    setFrame(frame);
    // The view is a rectangle but the bubble is not: the corners, the strip beside the pointer and
    // the shadow's room must let the container show through.
    setOpaque(false);
    cornerRadius_ = 10.0;
    pointerLength_ = 12.0;
    borderWidth_ = 1.0;
    textFont_ = uikit::UIFont::systemFontOfSize(14);
    textColor_ = uikit::UIColor::whiteColor();
    textAlignment_ = 1;
    backgroundColor_ = uikit::UIColor::colorWithRedGreenBlueAlpha(62 / 255.0, 60 / 255.0, 154 / 255.0, 1.0);
    borderColor_ = uikit::UIColor::blackColor();
    // Observed for the balloon's whole life; the centre holds observers weakly.
    objc::send(objc::sendClass("NSNotificationCenter", "defaultCenter"), "addObserver:selector:name:object:", this,
               objc::sel_registerName("hide"), HintBalloonViewShouldHideNotification, nullptr);
}

HintBalloonView::~HintBalloonView() = default;

// Makes a new balloon instead of setting up an existing one. The runtime's initWithTitle:message:
// sets the same five properties on its receiver, so a change to the title's defaults belongs in
// both places.
objc::Ref<HintBalloonView> HintBalloonView::initWithTitleMessage(const std::string& title, const std::string& message) {
    auto b = objc::make<HintBalloonView>();
    b->title_ = title;
    b->message_ = message;
    b->titleFont_ = uikit::UIFont::boldSystemFontOfSize(16);
    b->titleColor_ = uikit::UIColor::whiteColor();
    b->titleAlignment_ = 1;
    return b;
}

objc::Ref<HintBalloonView> HintBalloonView::initWithMessage(const std::string& message) {
    auto b = objc::make<HintBalloonView>();
    b->message_ = message;
    return b;
}

// The view's own frame size, read when the balloon is presented, becomes the content size, so it
// must be set by then. A null view gives a balloon without content.
objc::Ref<HintBalloonView> HintBalloonView::initWithCustomView(const objc::Ref<uikit::UIView>& view) {
    auto b = objc::make<HintBalloonView>();
    b->customView_ = view;
    if (view) b->addSubview(view);
    return b;
}

// Moves the custom view to the place the last presentation computed, replacing the origin it came
// with.
void HintBalloonView::layoutSubviews() {
    if (customView_) customView_->setFrame(contentFrame_);
}

// Works in the container's coordinates: finds the container, measures the content, picks the side
// of the target, then places and shows the balloon. Calling it again while the balloon is up keeps
// the button and the superview and only measures and places anew.
void HintBalloonView::presentPointingAtViewAnimated(uikit::UIView* target, bool animated) {
    if (!target) return;
    if (targetView_.get() != target) targetView_ = objc::Ref<uikit::UIView>(target);
    uikit::UIView* container = containerFor(target);
    if (!container) return;
    const objc::CGRect cb = container->bounds();
    const double cw = cb.size.width;
    const double ch = cb.size.height;

    // Runs once per showing, since dismissAnimated clears maskView_. The button goes in before the
    // balloon and so lies beneath it: touches on the bubble reach the balloon, those elsewhere in
    // the container reach the button.
    if (!maskView_) {
        objc::Value button = objc::sendClass("UIButton", "buttonWithType:", 0);
        maskView_ = button.ref<uikit::UIView>();
        if (maskView_) {
            maskView_->setFrame(cb);
            maskView_->setAutoresizingMask(kFlexibleSize);
            objc::send(button, "setTitle:forState:", "", 0);
            objc::send(button, "addTarget:action:forControlEvents:", this, objc::sel_registerName("dismissByUser"),
                       kTouchUpInside);
            container->addSubview(maskView_);
        }
        container->addSubview(objc::Ref<uikit::UIView>(this));
    }

    // A maxWidth_ of 0 means two thirds of the container, about 213 for a width of 320. It limits
    // text only; a custom view keeps its own width.
    const double limit = maxWidth_ != 0 ? maxWidth_ : 2 * cw / 3;
    objc::CGSize content{};
    if (customView_) content = customView_->frame().size;
    else if (!message_.empty()) content = textSize(message_, textFont_.get(), limit);
    // Cleared on each presentation because drawRect moves the message down by this amount; a
    // height left from an earlier title would shift it.
    titleHeight_ = 0;
    if (!title_.empty()) {
        titleHeight_ = textSize(title_, titleFont_.get(), limit).height;
        content.height += titleHeight_;
    }

    // The target's centre decides the side: in a container 480 high, a centre at y = 100 is above
    // 240, so the balloon hangs below the target and points up. A preferred direction other than 0
    // overrides this.
    objc::CGPoint p = target->convertPointToView(
        objc::CGPoint{target->bounds().size.width / 2, target->bounds().size.height / 2}, container);
    pointDirection_ = preferredPointDirection_ != 0
                          ? preferredPointDirection_
                          : (p.y < ch / 2 ? HintBalloonPointDirectionUp : HintBalloonPointDirectionDown);
    const bool up = pointDirection_ == HintBalloonPointDirectionUp;
    const double r = cornerRadius_;
    const double l = pointerLength_;
    // The corner arcs are centred on this rectangle's corners, which leaves cornerRadius_ between
    // content and outline. With the defaults, content of 100 x 20 starts at (15, 22) when pointing
    // up or (15, 10) when pointing down, and the bubble measures 130 x 52 with its pointer.
    contentFrame_ = objc::CGRect{{r + kSideInset, r + (up ? l : 0)}, content};
    const double bw = content.width + 2 * r + 2 * kSideInset;
    const double bh = content.height + 2 * r + l;

    // Centred on the target, then pushed back inside the container. With a width of 130 in a
    // container of 320, a target centre at 20 gives -45, which becomes 0; the largest x is 190.
    double x = p.x - bw / 2;
    if (x < 0) x = 0;
    else if (x > cw - bw) x = cw - bw;
    // In the balloon's own coordinates. The limits keep the pointer's base off the rounded
    // corners: for a width of 130 they are 27 and 103, so a target centre at 20 with x = 0 puts
    // the tip at 27. Content narrower than 24 would turn the limits round, which std::clamp does
    // not allow; std::max prevents that.
    pointerX_ = std::clamp(p.x - x, r + kSideInset + l, std::max(r + kSideInset + l, bw - r - kSideInset - l));
    // The tip is at the view's top when pointing up and at bh when pointing down, so either way it
    // ends kTargetGap from the target's edge. The shadow's room lies below bh and must stay out of
    // this sum.
    const double y =
        up ? target->convertPointToView(objc::CGPoint{0, target->bounds().size.height + kTargetGap}, container).y
           : target->convertPointToView(objc::CGPoint{0, -kTargetGap - bh}, container).y;
    const objc::CGRect finalFrame{{x, y}, {bw, bh + kShadowRoom}};
    // Asked for explicitly because the pointer or the text may have changed while the frame's size
    // stayed the same.
    setNeedsDisplay();
    setNeedsLayout();

    if (!animated) {
        // An animated dismissal leaves the alpha at 0, so a balloon shown again has to be made
        // visible here.
        setAlpha(1.0);
        setFrame(finalFrame);
        layoutIfNeeded();
        return;
    }
    // The blocks hold this reference, so the balloon outlives its animation even if the caller
    // lets go of it.
    objc::Ref<HintBalloonView> self(this);
    if (animation_ == HintBalloonAnimationPop) {
        setAlpha(0.5);
        // Set before the transform, because a UIView's frame is not meaningful while its transform
        // is other than the identity. The scale then runs from 0.75 through 1.1 to 1; if the first
        // part is interrupted, the second takes no time and the balloon still ends at its true
        // size.
        setFrame(finalFrame);
        setTransform(uikit::CGAffineTransformMakeScale(0.75, 0.75));
        uikit::animate(
            kShowDuration,
            [self] {
                self->setAlpha(1.0);
                self->setTransform(uikit::CGAffineTransformMakeScale(1.1, 1.1));
            },
            [self](bool finished) {
                uikit::animate(finished ? kSettleDuration : 0,
                               [self] { self->setTransform(uikit::CGAffineTransformIdentity); });
            });
    } else {
        // Starts transparent and kSlideDistance too low, then rises into place; dismissAnimated
        // runs the same movement backwards.
        setAlpha(0.0);
        objc::CGRect below = finalFrame;
        below.origin.y += kSlideDistance;
        setFrame(below);
        uikit::animate(kShowDuration, [self, finalFrame] {
            self->setAlpha(1.0);
            self->setFrame(finalFrame);
        });
    }
    layoutIfNeeded();
}

// The animated form only fades and lowers the balloon, then calls itself without animation, so the
// views are taken down in one place. That happens whether or not the animation ran to its end.
void HintBalloonView::dismissAnimated(bool animated) {
    if (animated) {
        objc::Ref<HintBalloonView> self(this);
        objc::CGRect moved = frame();
        moved.origin.y += kSlideDistance;
        uikit::animate(
            kShowDuration,
            [self, moved] {
                self->setAlpha(0.0);
                self->setFrame(moved);
            },
            [self](bool) { self->dismissAnimated(false); });
        return;
    }
    objc::Ref<HintBalloonView> keep(this);  // removing it from its superview may drop the last other reference
    // The button has to go along with the balloon, or it would keep catching the container's
    // touches. Clearing the reference lets the next presentation add both views again.
    if (maskView_) {
        maskView_->removeFromSuperview();
        maskView_.reset();
    }
    removeFromSuperview();
    targetView_.reset();
}

// The delegate's method is optional, hence the check before sending. The same message follows a
// tap and the hide notification.
void HintBalloonView::notifyDelegateHintBalloonViewWasDismissedByUser() {
    objc::Value d = delegate();
    if (objc::respondsTo(d, "hintBalloonViewWasDismissedByUser:"))
        objc::send(d, "hintBalloonViewWasDismissedByUser:", this);
}

// Action of the covering button and of a tap on the bubble. The dismissal is sent as a message, so
// an override known to the runtime is respected, and the delegate is told without waiting for the
// fade.
void HintBalloonView::dismissByUser() {
    objc::Ref<HintBalloonView> keep(this);
    setNeedsDisplay();
    objc::send(this, "dismissAnimated:", true);
    notifyDelegateHintBalloonViewWasDismissedByUser();
}

// Called for HintBalloonViewShouldHideNotification from whatever sender. Removal is immediate and
// may release the last outside reference, so `keep` has to last until the delegate has been told.
void HintBalloonView::hide() {
    objc::Ref<HintBalloonView> keep(this);
    objc::send(this, "dismissAnimated:", false);
    notifyDelegateHintBalloonViewWasDismissedByUser();
}

// disableTapToDismiss_ covers touches on the bubble only; the button around it still dismisses.
void HintBalloonView::touchesBeganWithEvent(const objc::Value& touches, const objc::Value& event) {
    if (disableTapToDismiss_) {
        uikit::UIView::touchesBeganWithEvent(touches, event);
        return;
    }
    objc::send(this, "dismissByUser");
}

// Traces the outline from the left of the pointer's base, over the tip and round the four corners.
// CGContextAddArc joins the current point to the arc's start with a line, which supplies the
// straight edges. With the defaults the outline runs from x = 5 to the content's width plus 25,
// leaving kSideInset free on both sides of the view.
void HintBalloonView::buildPath(uikit::CGContext* c) const {
    const objc::CGRect cf = contentFrame_;
    const double cx = cf.origin.x, cy = cf.origin.y, cw = cf.size.width, ch = cf.size.height;
    const double r = cornerRadius_, l = pointerLength_, px = pointerX_;
    uikit::CGContextBeginPath(c);
    if (pointDirection_ == HintBalloonPointDirectionUp) {
        // Pointing up, the base is on the top edge and the corners follow with growing angles,
        // starting at the top right.
        uikit::CGContextMoveToPoint(c, px - l, cy - r);
        uikit::CGContextAddLineToPoint(c, px, cy - r - l);
        uikit::CGContextAddLineToPoint(c, px + l, cy - r);
        uikit::CGContextAddArc(c, cx + cw, cy, r, -kPi / 2, 0, 0);
        uikit::CGContextAddArc(c, cx + cw, cy + ch, r, 0, kPi / 2, 0);
        uikit::CGContextAddArc(c, cx, cy + ch, r, kPi / 2, kPi, 0);
        uikit::CGContextAddArc(c, cx, cy, r, kPi, 3 * kPi / 2, 0);
    } else {
        // Pointing down, the path starts on the bottom edge and goes round the other way, so the
        // angles fall and the last argument is 1. Direction and angles must be changed together,
        // or an arc takes the long way round its corner.
        uikit::CGContextMoveToPoint(c, px - l, cy + ch + r);
        uikit::CGContextAddLineToPoint(c, px, cy + ch + r + l);
        uikit::CGContextAddLineToPoint(c, px + l, cy + ch + r);
        uikit::CGContextAddArc(c, cx + cw, cy + ch, r, kPi / 2, 0, 1);
        uikit::CGContextAddArc(c, cx + cw, cy, r, 0, -kPi / 2, 1);
        uikit::CGContextAddArc(c, cx, cy, r, -kPi / 2, -kPi, 1);
        uikit::CGContextAddArc(c, cx, cy + ch, r, kPi, kPi / 2, 1);
    }
    // Draws the remaining edge, from the last corner back to the pointer's base.
    uikit::CGContextClosePath(c);
}

// Paints from back to front: shadow, background, border, text. Filling, clipping and stroking each
// use up the current path, which is why it is built three times.
void HintBalloonView::drawRect(objc::CGRect) {
    uikit::CGContext* c = uikit::UIGraphicsGetCurrentContext();
    if (!c) return;
    buildPath(c);
    // Confines the shadow to this one fill; otherwise the border and the text would cast it too.
    // The fill is opaque white so that the shadow has full strength, and white therefore shows
    // through a translucent background colour.
    uikit::CGContextSaveGState(c);
    uikit::CGContextSetShadow(c, objc::CGSize{0, 3}, 5);
    uikit::CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    uikit::CGContextFillPath(c);
    uikit::CGContextRestoreGState(c);

    buildPath(c);
    // Stays in force to the end of the method. The background can simply fill the bounds, and only
    // the inner half of the border is seen: 0.5 of the default width of 1.
    uikit::CGContextClip(c);
    if (backgroundColor_) uikit::CGContextSetFillColorWithColor(c, backgroundColor_->CGColor());
    uikit::CGContextFillRect(c, bounds());

    buildPath(c);
    uikit::CGContextSetLineWidth(c, borderWidth_);
    if (borderColor_) uikit::CGContextSetStrokeColorWithColor(c, borderColor_->CGColor());
    uikit::CGContextStrokePath(c);

    // Title and message share the content's left edge and width. A title 20 high that starts at y
    // = 22 puts the message at 42.
    objc::CGRect textRect = contentFrame_;
    if (!title_.empty()) {
        if (titleColor_) uikit::CGContextSetFillColorWithColor(c, titleColor_->CGColor());
        uikit::drawInRect(title_, textRect, titleFont_.get(), uikit::UILineBreakModeWordWrap,
                          static_cast<uikit::UITextAlignment>(titleAlignment_));
        textRect.origin.y += titleHeight_;
    }
    if (!message_.empty()) {
        if (textColor_) uikit::CGContextSetFillColorWithColor(c, textColor_->CGColor());
        uikit::drawInRect(message_, textRect, textFont_.get(), uikit::UILineBreakModeWordWrap,
                          static_cast<uikit::UITextAlignment>(textAlignment_));
    }
}

// Empty parts are left out, so a balloon with only a message reads: HintBalloonView message="Hi".
std::string HintBalloonView::treeLabel() const {
    std::string label = "HintBalloonView";
    if (!title_.empty()) label += " title=\"" + title_ + "\"";
    if (!message_.empty()) label += " message=\"" + message_ + "\"";
    return label;
}

// The init methods work on an object that already exists: they fill it in and return it, and too
// few arguments leave it without the new content. backgroundColor and its setter lead to the
// balloon's own colour, which drawRect keeps inside the outline, instead of the view's rectangular
// background.
void registerHintBalloonViewClass() {
    using B = HintBalloonView;
    objc::ClassBuilder<B>("HintBalloonView", "UIView")
        .method("initWithFrame:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    // A call without arguments counts as an empty rectangle, as in the
                    // constructor.
                    if (auto* b = dynamic_cast<B*>(self)) b->initWithFrame(a.empty() ? objc::CGRect{} : a[0].rect());
                    return objc::Value(self);
                })
        .method("initWithTitle:message:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* b = dynamic_cast<B*>(self);
                    if (b && a.size() >= 2) {
                        b->setTitle(a[0].str());
                        b->setMessage(a[1].str());
                        b->setTitleFont(uikit::UIFont::boldSystemFontOfSize(16));
                        b->setTitleColor(uikit::UIColor::whiteColor());
                        b->setTitleAlignment(1);
                    }
                    return objc::Value(self);
                })
        .method("initWithMessage:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* b = dynamic_cast<B*>(self); b && !a.empty()) b->setMessage(a[0].str());
                    return objc::Value(self);
                })
        .method("initWithCustomView:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* b = dynamic_cast<B*>(self);
                    auto view = a.empty() ? objc::Ref<uikit::UIView>() : a[0].ref<uikit::UIView>();
                    if (b && view) {
                        b->setCustomView(view);
                        b->addSubview(view);
                    }
                    return objc::Value(self);
                })
        .method<&B::drawRect>("drawRect:")
        .method<&B::layoutSubviews>("layoutSubviews")
        .method("presentPointingAtView:animated:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* b = dynamic_cast<B*>(self); b && a.size() >= 2)
                        b->presentPointingAtViewAnimated(a[0].as<uikit::UIView>(), a[1].toBool());
                    return objc::Value();
                })
        .method<&B::dismissAnimated>("dismissAnimated:")
        .method<&B::notifyDelegateHintBalloonViewWasDismissedByUser>("notifyDelegateHintBalloonViewWasDismissedByUser")
        .method<&B::dismissByUser>("dismissByUser")
        .method<&B::hide>("hide")
        .method<&B::touchesBeganWithEvent>("touchesBegan:withEvent:")
        .method<&B::balloonColor>("backgroundColor")
        .method<&B::setBalloonColor>("setBackgroundColor:")
        .method<&B::delegate>("delegate")
        .method<&B::setDelegate>("setDelegate:")
        .method<&B::disableTapToDismiss>("disableTapToDismiss")
        .method<&B::setDisableTapToDismiss>("setDisableTapToDismiss:")
        .method<&B::title>("title")
        .method<&B::setTitle>("setTitle:")
        .method<&B::message>("message")
        .method<&B::setMessage>("setMessage:")
        .method<&B::customView>("customView")
        .method<&B::setCustomView>("setCustomView:")
        .method<&B::titleColor>("titleColor")
        .method<&B::setTitleColor>("setTitleColor:")
        .method<&B::titleFont>("titleFont")
        .method<&B::setTitleFont>("setTitleFont:")
        .method<&B::titleAlignment>("titleAlignment")
        .method<&B::setTitleAlignment>("setTitleAlignment:")
        .method<&B::textColor>("textColor")
        .method<&B::setTextColor>("setTextColor:")
        .method<&B::textFont>("textFont")
        .method<&B::setTextFont>("setTextFont:")
        .method<&B::textAlignment>("textAlignment")
        .method<&B::setTextAlignment>("setTextAlignment:")
        .method<&B::borderColor>("borderColor")
        .method<&B::setBorderColor>("setBorderColor:")
        .method<&B::borderWidth>("borderWidth")
        .method<&B::setBorderWidth>("setBorderWidth:")
        .method<&B::animation>("animation")
        .method<&B::setAnimation>("setAnimation:")
        .method<&B::maxWidth>("maxWidth")
        .method<&B::setMaxWidth>("setMaxWidth:")
        .method<&B::preferredPointDirection>("preferredPointDirection")
        .method<&B::setPreferredPointDirection>("setPreferredPointDirection:")
        .method<&B::targetView>("targetView")
        .method<&B::pointDirection>("pointDirection");
}

}  // namespace bl
