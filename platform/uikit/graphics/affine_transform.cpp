/*
 * Does the matrix arithmetic for scaling, rotating, moving, combining and inverting transforms of
 * the plane. CGAffineTransformConcat holds the multiplication, and the functions that extend an
 * existing transform go through it, so its argument order decides theirs. Points take the full
 * transform, sizes leave out the translation, and rectangles become the box around their moved
 * corners.
 */
#include "uikit/graphics/affine_transform.h"

#include <algorithm>
#include <cmath>

namespace uikit {

CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d, double tx, double ty) {
    return {a, b, c, d, tx, ty};
}

CGAffineTransform CGAffineTransformMakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

// The angle is in radians. A quarter turn sends (1, 0) to (0, 1), which looks clockwise where y
// grows downwards.
CGAffineTransform CGAffineTransformMakeRotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, double sx, double sy) {
    // The scale comes first, so points are scaled before t moves them and t's own translation is
    // not scaled. Scaling a move by (10, 0) with 2 sends x = 1 to 2 and then to 12.
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}

CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, double tx, double ty) {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    // Dividing by a zero or non-finite determinant would fill the result with infinities or NaN.
    if (det == 0 || !std::isfinite(det)) return t;
    // For a scale of 2 with tx 10 the determinant is 4, giving a scale of 0.5 and tx -5: x = 1
    // goes to 12 and back to 1.
    return {
        t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det, (t.b * t.tx - t.a * t.ty) / det};
}

// The comparison is exact, so a full turn built with CGAffineTransformMakeRotation is not the
// identity, because of rounding in the sine.
bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }

CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// The result can be negative: a quarter turn makes 10 by 20 into about -20 by 10.
CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t) {
    // All four corners are needed, since a rotation can make any of them the extreme. A 10 by 20
    // rectangle at the origin, turned a quarter, gets origin (-20, 0) and size 20 by 10.
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform({r.minX(), r.minY()}, t),
        CGPointApplyAffineTransform({r.maxX(), r.minY()}, t),
        CGPointApplyAffineTransform({r.minX(), r.maxY()}, t),
        CGPointApplyAffineTransform({r.maxX(), r.maxY()}, t),
    };
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

CGAffineTransform CGAffineTransformBox::from(const objc::Value& v) {
    if (auto* box = v.as<CGAffineTransformBox>()) return box->transform;
    return CGAffineTransformIdentity;
}

}  // namespace uikit
