/*
 * Builds colours from components and hands them to the current graphics context for filling or
 * stroking. The constructor that takes components clamps them, and the factories and named colours
 * all go through it, so the stored values stay in 0..1 and later code need not check them. Nothing
 * here changes a colour once built; a different alpha means another object.
 */
#include "uikit/graphics/ui_color.h"

#include <algorithm>
#include <cstdio>

#include "uikit/graphics/cg_context.h"

namespace uikit {

namespace {
// Only NaN differs from itself. It is caught first because std::clamp would pass it through;
// otherwise -0.2 becomes 0 and 1.7 becomes 1.
double clamp01(double v) { return v != v ? 0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

UIColor::UIColor(double r, double g, double b, double a)
    : r_(clamp01(r)), g_(clamp01(g)), b_(clamp01(b)), a_(clamp01(a)) {}

Ref<UIColor> UIColor::colorWithRedGreenBlueAlpha(double r, double g, double b, double a) {
    return objc::make<UIColor>(r, g, b, a);
}
Ref<UIColor> UIColor::colorWithWhiteAlpha(double white, double a) {
    return objc::make<UIColor>(white, white, white, a);
}
Ref<UIColor> UIColor::whiteColor() { return colorWithWhiteAlpha(1, 1); }
Ref<UIColor> UIColor::blackColor() { return colorWithWhiteAlpha(0, 1); }
// Clear is black with zero alpha, so its red, green and blue equal those of blackColor.
Ref<UIColor> UIColor::clearColor() { return colorWithWhiteAlpha(0, 0); }
Ref<UIColor> UIColor::redColor() { return colorWithRedGreenBlueAlpha(1, 0, 0, 1); }
Ref<UIColor> UIColor::greenColor() { return colorWithRedGreenBlueAlpha(0, 1, 0, 1); }
Ref<UIColor> UIColor::blueColor() { return colorWithRedGreenBlueAlpha(0, 0, 1, 1); }
Ref<UIColor> UIColor::yellowColor() { return colorWithRedGreenBlueAlpha(1, 1, 0, 1); }
Ref<UIColor> UIColor::orangeColor() { return colorWithRedGreenBlueAlpha(1, 0.5, 0, 1); }
Ref<UIColor> UIColor::grayColor() { return colorWithWhiteAlpha(0.5, 1); }
Ref<UIColor> UIColor::lightGrayColor() { return colorWithWhiteAlpha(2.0 / 3.0, 1); }
Ref<UIColor> UIColor::darkGrayColor() { return colorWithWhiteAlpha(1.0 / 3.0, 1); }
Ref<UIColor> UIColor::groupTableViewBackgroundColor() { return colorWithRedGreenBlueAlpha(0.937, 0.937, 0.957, 1); }

// Replaces the alpha instead of multiplying it: 0.5 on a colour of alpha 0.5 gives 0.5.
Ref<UIColor> UIColor::colorWithAlphaComponent(double a) const { return objc::make<UIColor>(r_, g_, b_, a); }

void UIColor::set() const {
    setFill();
    setStroke();
}

void UIColor::setFill() const {
    if (auto* ctx = UIGraphicsGetCurrentContext()) CGContextSetFillColorWithColor(ctx, this);
}

void UIColor::setStroke() const {
    if (auto* ctx = UIGraphicsGetCurrentContext()) CGContextSetStrokeColorWithColor(ctx, this);
}

// Compares exactly, without tolerance, but on clamped values: a red given as 1.5 equals one given
// as 1. Null is never equal.
bool UIColor::isEqualToColor(const UIColor* o) const {
    return o && o->r_ == r_ && o->g_ == g_ && o->b_ == b_ && o->a_ == a_;
}

std::string UIColor::description() const {
    char buf[96];
    // %g keeps six significant digits, so a third prints as 0.333333 and the four numbers fit the
    // buffer.
    std::snprintf(buf, sizeof buf, "UIDeviceRGBColorSpace %g %g %g %g", r_, g_, b_, a_);
    return buf;
}

double CGColorGetAlpha(CGColorRef color) { return color ? color->alpha() : 0; }

}  // namespace uikit
