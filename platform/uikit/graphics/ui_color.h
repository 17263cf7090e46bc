#pragma once
// Colours: red, green, blue and alpha components in 0..1 (device RGB).
#include <string>

#include "objc/nsobject.h"

namespace uikit {

using objc::Ref;

class UIColor;
// Drawing functions take the colour object itself where the device takes
// its colour reference; `color->CGColor()` reads as on the device.
using CGColorRef = const UIColor*;

class UIColor : public objc::NSObject {
public:
    UIColor() = default;
    UIColor(double r, double g, double b, double a);

    static Ref<UIColor> colorWithRedGreenBlueAlpha(double r, double g, double b, double a);
    static Ref<UIColor> colorWithWhiteAlpha(double white, double a);
    static Ref<UIColor> whiteColor();
    static Ref<UIColor> blackColor();
    static Ref<UIColor> clearColor();
    static Ref<UIColor> redColor();
    static Ref<UIColor> greenColor();
    static Ref<UIColor> blueColor();
    static Ref<UIColor> yellowColor();
    static Ref<UIColor> orangeColor();
    static Ref<UIColor> grayColor();
    static Ref<UIColor> lightGrayColor();
    static Ref<UIColor> darkGrayColor();
    static Ref<UIColor> groupTableViewBackgroundColor();

    Ref<UIColor> colorWithAlphaComponent(double a) const;
    CGColorRef CGColor() const { return this; }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }

    // Make this the fill and stroke colour (`set`), or one of them, of the
    // current graphics context; nothing happens without one.
    void set() const;
    void setFill() const;
    void setStroke() const;

    bool isEqualToColor(const UIColor* other) const;
    std::string description() const override;

private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};

// Components of a colour reference; a null reference reads as clear.
double CGColorGetAlpha(CGColorRef color);

}  // namespace uikit
