#pragma once
// Path objects built apart from any context, then added to one for filling,
// clipping or stroking. Angles are in radians, 0 along +x and pi/2 along +y;
// in the toolkit's y-down coordinates angles therefore grow clockwise on
// screen. `clockwise` = false sweeps with increasing angle, true with
// decreasing angle, as arcs do in the toolkit's flipped drawing space.
#include <vector>

#include "uikit/graphics/affine_transform.h"

namespace uikit {

struct CGPathElement {
    enum Type { MoveToPoint, AddLineToPoint, AddQuadCurveToPoint, AddCurveToPoint, CloseSubpath };
    Type type;
    CGPoint points[3];
};

class CGPath : public objc::NSObject {
public:
    void moveTo(CGPoint p);
    void lineTo(CGPoint p);
    void curveTo(CGPoint c1, CGPoint c2, CGPoint end);
    void quadTo(CGPoint c, CGPoint end);
    void arc(CGPoint centre, double radius, double start, double end, bool clockwise);
    void close();
    void transform(const CGAffineTransform& t);

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    CGPoint currentPoint() const { return current_; }
    const std::vector<CGPathElement>& elements() const { return elements_; }
    // Bounding box of all points, control points included.
    CGRect boundingBox() const;
    // Non-zero winding rule unless evenOdd.
    bool containsPoint(CGPoint p, bool evenOdd = false) const;

private:
    std::vector<CGPathElement> elements_;
    CGPoint current_;
    CGPoint subpathStart_;
    bool hasCurrent_ = false;
};

using CGPathRef = const CGPath*;
using CGMutablePathRef = CGPath*;

// Created paths are held by the caller's Ref; CGPathRelease is not needed.
objc::Ref<CGPath> CGPathCreateMutable();
objc::Ref<CGPath> CGPathCreateMutableCopy(CGPathRef path);
objc::Ref<CGPath> CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m);
// `m` may be null; when given, points are transformed before they are added.
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, double x, double y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, double x, double y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, double c1x, double c1y, double c2x,
                           double c2y, double x, double y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, double cx, double cy, double x,
                               double y);
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, double x, double y, double radius,
                  double startAngle, double endAngle, bool clockwise);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRoundedRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect, double cornerWidth,
                          double cornerHeight);
void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other);
void CGPathCloseSubpath(CGMutablePathRef path);
bool CGPathIsEmpty(CGPathRef path);
CGRect CGPathGetBoundingBox(CGPathRef path);
bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill);

}  // namespace uikit
