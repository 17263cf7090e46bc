/*
 * Exposes the graphics classes to the object runtime by binding Objective-C selector names to C++
 * member functions. registerGraphicsClasses() runs one ClassBuilder chain per class, which names
 * the class and its superclass and then its class and instance methods, if it has any. Most
 * entries bind a member function directly, while a few use lambdas that unpack the argument list
 * by hand. The compiler checks the functions but not the selector strings, so a misspelt selector
 * still builds.
 */
#include "uikit/graphics/graphics_register.h"

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/graphics/affine_transform.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/ui_image.h"

namespace uikit {

namespace {

// The cast turns null or an object of another class into a null UIColor pointer, so the argument
// may be whatever isEqual: was sent.
bool colorEquals(const UIColor* self, objc::Object* other) {
    return self->isEqualToColor(dynamic_cast<const UIColor*>(other));
}

}  // namespace

void registerGraphicsClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    using objc::Value;

    objc::ClassBuilder<UIColor>("UIColor", "NSObject")
        .classMethod<&UIColor::colorWithRedGreenBlueAlpha>("colorWithRed:green:blue:alpha:")
        .classMethod<&UIColor::colorWithWhiteAlpha>("colorWithWhite:alpha:")
        .classMethod<&UIColor::whiteColor>("whiteColor")
        .classMethod<&UIColor::blackColor>("blackColor")
        .classMethod<&UIColor::clearColor>("clearColor")
        .classMethod<&UIColor::redColor>("redColor")
        .classMethod<&UIColor::greenColor>("greenColor")
        .classMethod<&UIColor::blueColor>("blueColor")
        .classMethod<&UIColor::yellowColor>("yellowColor")
        .classMethod<&UIColor::orangeColor>("orangeColor")
        .classMethod<&UIColor::grayColor>("grayColor")
        .classMethod<&UIColor::lightGrayColor>("lightGrayColor")
        .classMethod<&UIColor::darkGrayColor>("darkGrayColor")
        .classMethod<&UIColor::groupTableViewBackgroundColor>("groupTableViewBackgroundColor")
        .method<&UIColor::colorWithAlphaComponent>("colorWithAlphaComponent:")
        .method<&UIColor::CGColor>("CGColor")
        .method<&UIColor::set>("set")
        .method<&UIColor::setFill>("setFill")
        .method<&UIColor::setStroke>("setStroke")
        .method("isEqual:", [](Object* self, SEL, Args a) -> Value {
            // The tests run left to right, so a[0] is read only when self is a colour and an
            // argument was passed. Otherwise the result is false.
            auto* c = dynamic_cast<UIColor*>(self);
            return Value(c && !a.empty() && colorEquals(c, a[0].object()));
        });

    objc::ClassBuilder<UIFont>("UIFont", "NSObject")
        .classMethod<&UIFont::systemFontOfSize>("systemFontOfSize:")
        .classMethod<&UIFont::boldSystemFontOfSize>("boldSystemFontOfSize:")
        .classMethod<&UIFont::fontWithNameSize>("fontWithName:size:")
        .method<&UIFont::fontWithSize>("fontWithSize:")
        .method<&UIFont::pointSize>("pointSize")
        .method<&UIFont::fontName>("fontName")
        .method<&UIFont::familyName>("familyName")
        .method<&UIFont::lineHeight>("lineHeight")
        .method<&UIFont::ascender>("ascender")
        .method<&UIFont::descender>("descender");

    objc::ClassBuilder<UIImage>("UIImage", "NSObject")
        .classMethod<&UIImage::imageNamed>("imageNamed:")
        .classMethod<&UIImage::kitImageNamed>("kitImageNamed:")
        .classMethod<&UIImage::imageWithContentsOfFile>("imageWithContentsOfFile:")
        .classMethod<&UIImage::imageWithData>("imageWithData:")
        .classMethod("imageNamed:inBundle:",
                     [](Object*, SEL, Args a) -> Value {
                         // Both arguments are read by index, so a short list returns an empty
                         // Value before either is touched.
                         if (a.size() < 2) return Value();
                         return Value(UIImage::imageNamedInBundle(a[0].str(), a[1].object()));
                     })
        .classMethod(
            "_iconForResourceProxy:format:",
            [](Object*, SEL, Args a) -> Value {
                // Needs the same length check before indexing. The second argument arrives as a
                // number and is narrowed to int.
                if (a.size() < 2) return Value();
                return Value(UIImage::iconForResourceProxyFormat(a[0].object(), static_cast<int>(a[1].toInt())));
            })
        .method<&UIImage::size>("size")
        .method<&UIImage::scale>("scale")
        .method<&UIImage::drawInRect>("drawInRect:")
        .method<&UIImage::drawAtPoint>("drawAtPoint:");

    // Bound by name and superclass alone, with no selectors of its own here.
    objc::ClassBuilder<CGAffineTransformBox>("CGAffineTransformBox", "NSObject");
}

}  // namespace uikit
