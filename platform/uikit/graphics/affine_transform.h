#pragma once
// Affine transforms of the plane, in the platform's layout: a point (x, y)
// maps to (a x + c y + tx, b x + d y + ty).
#include "objc/geometry.h"
#include "objc/nsobject.h"

namespace uikit {

using objc::CGPoint;
using objc::CGRect;
using objc::CGSize;

struct CGAffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

inline const CGAffineTransform CGAffineTransformIdentity{};

CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d, double tx, double ty);
CGAffineTransform CGAffineTransformMakeScale(double sx, double sy);
CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty);
CGAffineTransform CGAffineTransformMakeRotation(double angle);
// t1 applied first, then t2.
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2);
CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, double sx, double sy);
CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, double tx, double ty);
// A singular transform is returned unchanged, as on the device.
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t);
bool CGAffineTransformIsIdentity(const CGAffineTransform& t);
CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t);
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t);
// The bounding box of the transformed rectangle.
CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t);

// A transform carried as a runtime value (the argument of `setTransform:`
// and the answer of `transform`); nil stands for the identity.
class CGAffineTransformBox : public objc::NSObject {
public:
    CGAffineTransformBox() = default;
    explicit CGAffineTransformBox(const CGAffineTransform& t) : transform(t) {}
    static objc::Ref<CGAffineTransformBox> create(const CGAffineTransform& t) {
        return objc::make<CGAffineTransformBox>(t);
    }
    // The transform held by v, or the identity when v holds none.
    static CGAffineTransform from(const objc::Value& v);
    CGAffineTransform transform;
};

}  // namespace uikit
