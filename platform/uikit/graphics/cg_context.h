#pragma once
// Drawing contexts over cairo, with the device's drawing functions. The
// coordinate system is the toolkit's: origin top left, y down, in points;
// a context made for scale s has s pixels per point.
//
// Paths follow the device's model: the current path belongs to the context,
// is built in user space (transformed by the current transformation when
// points are added), is consumed by fill, stroke and clip, and is not part
// of the saved graphics state. Shadows apply to path fills and strokes:
// offsets and blur are in points, positive height goes down.
#include <cstdint>
#include <vector>

#include "uikit/graphics/affine_transform.h"
#include "uikit/graphics/cg_path.h"
#include "uikit/graphics/ui_color.h"

struct _cairo;
struct _cairo_surface;

namespace uikit {

class UIImage;

// One pixel, straight (not premultiplied) components.
struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA8&, const RGBA8&) = default;
};

enum CGLineCap { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};

class CGContext : public objc::NSObject {
public:
    // A context drawing into a new transparent surface of size x scale pixels.
    static objc::Ref<CGContext> createBitmap(CGSize size, double scale, bool opaque = false);
    // A context drawing through an existing cairo context (not owned; kept
    // alive by cairo's reference count). `scale` is its pixels per point.
    static objc::Ref<CGContext> createForCairo(_cairo* cr, double scale);
    ~CGContext() override;

    _cairo* cairo() const { return cr_; }
    _cairo_surface* surface() const;
    CGSize size() const { return size_; }  // in points
    double scale() const { return scale_; }
    // Pixel of the target surface at device pixel (px, py); clear outside.
    RGBA8 pixelAt(int px, int py) const;
    // A snapshot of the target as an image (bitmap contexts only; else nil).
    objc::Ref<UIImage> makeImage() const;

    struct State {
        double fill[4] = {0, 0, 0, 1};
        double stroke[4] = {0, 0, 0, 1};
        double alpha = 1;
        CGSize shadowOffset;
        double shadowBlur = 0;
        double shadowColor[4] = {0, 0, 0, 0};  // alpha 0: no shadow
    };
    State& state() { return states_.back(); }
    const State& state() const { return states_.back(); }
    void saveState();
    void restoreState();  // an unbalanced restore is ignored
    // Saved states; restoring down to a depth undoes saves that drawing code
    // forgot to restore.
    std::size_t stateDepth() const { return states_.size(); }
    void restoreToDepth(std::size_t depth);

    CGContext() = default;  // use the factories

private:
    _cairo* cr_ = nullptr;
    CGSize size_;
    double scale_ = 1;
    bool ownsSurface_ = false;
    std::vector<State> states_{State{}};
};

using CGContextRef = CGContext*;

// The context stack of the calling thread; the current context is its top.
CGContextRef UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContextRef ctx);
void UIGraphicsPopContext();

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);

void CGContextTranslateCTM(CGContextRef c, double tx, double ty);
void CGContextScaleCTM(CGContextRef c, double sx, double sy);
void CGContextRotateCTM(CGContextRef c, double angle);
void CGContextConcatCTM(CGContextRef c, const CGAffineTransform& t);
// User space to device pixels.
CGAffineTransform CGContextGetCTM(CGContextRef c);

void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, double x, double y);
void CGContextAddLineToPoint(CGContextRef c, double x, double y);
void CGContextAddCurveToPoint(CGContextRef c, double c1x, double c1y, double c2x, double c2y, double x, double y);
void CGContextAddQuadCurveToPoint(CGContextRef c, double cx, double cy, double x, double y);
// See cg_path.h for the angle and `clockwise` convention. With a current
// point, a line joins it to the arc's start.
void CGContextAddArc(CGContextRef c, double x, double y, double radius, double startAngle, double endAngle,
                     int clockwise);
void CGContextAddRect(CGContextRef c, CGRect rect);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextClosePath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);
CGRect CGContextGetPathBoundingBox(CGContextRef c);  // user space

void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextStrokePath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
// Makes the rectangle transparent, ignoring colour, alpha and shadow.
void CGContextClearRect(CGContextRef c, CGRect rect);
// Intersects the clip with the current path (consumed) or a rectangle.
void CGContextClip(CGContextRef c);
void CGContextEOClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
CGRect CGContextGetClipBoundingBox(CGContextRef c);  // user space

void CGContextSetLineWidth(CGContextRef c, double width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color);
void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color);
void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a);
void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a);
void CGContextSetGrayFillColor(CGContextRef c, double gray, double a);
void CGContextSetAlpha(CGContextRef c, double alpha);
// Shadow in black at one third alpha.
void CGContextSetShadow(CGContextRef c, CGSize offset, double blur);
// A null colour turns the shadow off.
void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, double blur, CGColorRef color);

// Draws the image scaled into the rectangle, upright in y-down space.
void CGContextDrawImage(CGContextRef c, CGRect rect, const UIImage* image);

}  // namespace uikit
