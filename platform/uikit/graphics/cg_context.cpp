/*
 * Draws paths, images and shadows through cairo behind the Core Graphics calls. Callers build a
 * path and then fill, stroke or clip it, which consumes it; fills and strokes run through
 * paintPath, which lays down the shadow first. Cairo holds the matrix, clip, path and line
 * settings while CGContext::State holds colours, alpha and shadow, so saving and restoring must
 * move both together. A stack per thread supplies the current context. Drawing calls given a null
 * context do nothing.
 */
#include "uikit/graphics/cg_context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "uikit/graphics/shadow_blur.h"
#include "uikit/graphics/ui_image.h"

namespace uikit {

namespace {

// Each thread has its own stack, so drawing on one does not change the current context of another.
// The references keep a pushed context alive until it is popped.
thread_local std::vector<objc::Ref<CGContext>> contextStack;

// The components are copied out, so the colour object need not outlive the call. A null colour
// becomes transparent black.
void setColor(double out[4], CGColorRef color) {
    out[0] = color ? color->red() : 0;
    out[1] = color ? color->green() : 0;
    out[2] = color ? color->blue() : 0;
    out[3] = color ? color->alpha() : 0;
}

void setSource(CGContextRef c, const double rgba[4]) {
    // The global alpha is multiplied in at paint time, so it does not matter whether the colour or
    // the alpha was set first.
    cairo_set_source_rgba(c->cairo(), rgba[0], rgba[1], rgba[2], rgba[3] * c->state().alpha);
}

// Runs fn with an empty path of its own and puts the caller's path back
// after it, for the operations that must not touch the current path.
void withOwnPath(cairo_t* cr, const std::function<void()>& fn) {
    // cairo_save does not cover the path, so it has to be copied by hand. The copy is in user
    // coordinates, so fn must leave the matrix as it found it or the path would come back
    // displaced.
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    fn();
    cairo_new_path(cr);
    if (saved->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

bool shadowActive(const CGContext::State& s) {
    // A null shadow colour is stored with alpha 0, so it switches the shadow off here.
    return s.shadowColor[3] > 0 && (s.shadowBlur > 0 || s.shadowOffset.width != 0 || s.shadowOffset.height != 0);
}

enum class Paint { Fill, EOFill, Stroke };

// Device-space box of what the operation would touch, cut to the clip.
bool deviceExtents(cairo_t* cr, Paint op, double box[4]) {
    double x0, y0, x1, y1;
    if (op == Paint::Stroke) cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    else cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0) return false;
    // Cairo gives the extents in user space. Under a rotation two corners would not bound the
    // shape, so all four are converted: a 10 by 10 square at the origin turned by 45 degrees spans
    // x from about -7.1 to 7.1 and y from 0 to about 14.1.
    const double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    box[0] = box[1] = INFINITY;
    box[2] = box[3] = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    }
    return true;
}

// Paints the shape's shadow: the shape goes into an alpha mask, the mask is
// blurred, and the shadow colour is painted through it at the offset.
void paintShadow(CGContextRef c, Paint op, double shapeAlpha) {
    cairo_t* cr = c->cairo();
    const auto& s = c->state();
    double box[4];
    if (!deviceExtents(cr, op, box)) return;
    const double scale = c->scale();
    // The blur is turned into device pixels and halved to give sigma. The pad covers three sigmas
    // plus 2 pixels: a blur of 4 at scale 2 gives sigma 4 and pad 14.
    const double sigma = s.shadowBlur * scale / 2;
    const int pad = static_cast<int>(std::ceil(3 * sigma)) + 2;
    // Shadows of huge shapes are bounded by the visible area plus the blur.
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    // With the identity matrix the clip extents come back in device pixels, the same space as box.
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    // The offset is scaled by the context's scale alone, so rotating or scaling the matrix later
    // does not turn or stretch it.
    const double dx = s.shadowOffset.width * scale, dy = s.shadowOffset.height * scale;
    // The mask is in shape space; the visible area seen from there moves back by the offset.
    box[0] = std::max(box[0], cx0 - dx - pad);
    // Shape parts outside the view still count if their shadow reaches in. With a clip from 0 to
    // 100, an offset of 10 and a pad of 14, shape from -24 to 104 is kept.
    box[1] = std::max(box[1], cy0 - dy - pad);
    box[2] = std::min(box[2], cx1 - dx + pad);
    box[3] = std::min(box[3], cy1 - dy + pad);
    if (box[2] <= box[0] || box[3] <= box[1]) return;
    // Rounding outwards and adding the pad again leaves room in the mask for the blur to spread
    // past the shape.
    const int ox = static_cast<int>(std::floor(box[0])) - pad;
    const int oy = static_cast<int>(std::floor(box[1])) - pad;
    const int w = static_cast<int>(std::ceil(box[2])) + pad - ox;
    const int h = static_cast<int>(std::ceil(box[3])) + pad - oy;
    // An upper limit of 64 Mi pixels, at one byte each, bounds the memory for a mask. Beyond it
    // the shadow is left out and the shape is still painted. The product is taken in 64 bits so
    // that it cannot overflow an int.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > 64LL * 1024 * 1024) return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* mcr = cairo_create(mask);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Points go through the caller's matrix to device pixels first, and then shift so that device
    // position (ox, oy) lands on the mask's corner.
    cairo_translate(mcr, -ox, -oy);
    cairo_transform(mcr, &m);
    // A copy is used because the caller's path must survive for the real fill or stroke that
    // follows.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_append_path(mcr, path);
    cairo_path_destroy(path);
    cairo_set_source_rgba(mcr, 0, 0, 0, shapeAlpha);
    if (op == Paint::Stroke) {
        // The new cairo context starts with default line settings, so the stroke's shape has to be
        // carried over. The width is read under the same matrix and so matches the real stroke.
        cairo_set_line_width(mcr, cairo_get_line_width(cr));
        cairo_set_line_cap(mcr, cairo_get_line_cap(cr));
        cairo_set_line_join(mcr, cairo_get_line_join(cr));
        cairo_set_miter_limit(mcr, cairo_get_miter_limit(cr));
        cairo_stroke(mcr);
    } else {
        cairo_set_fill_rule(mcr, op == Paint::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(mcr);
    }
    cairo_destroy(mcr);
    // Cairo needs the flush before its pixels are changed directly, and the mark_dirty afterwards
    // to notice the change.
    cairo_surface_flush(mask);
    blurAlphaMask(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), sigma);
    cairo_surface_mark_dirty(mask);

    cairo_save(cr);
    // The mask is already in device pixels, so the caller's matrix must not be applied a second
    // time. The caller's clip still holds.
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, s.shadowColor[0], s.shadowColor[1], s.shadowColor[2], s.shadowColor[3] * s.alpha);
    cairo_mask_surface(cr, mask, ox + dx, oy + dy);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// Fills or strokes the current path with shadow, consuming it unless asked.
void paintPath(CGContextRef c, Paint op, bool preserve) {
    cairo_t* cr = c->cairo();
    const auto& s = c->state();
    const double* rgba = op == Paint::Stroke ? s.stroke : s.fill;
    cairo_set_fill_rule(cr, op == Paint::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // The shadow is painted before the shape so that the shape lies on top of it.
    if (shadowActive(s)) paintShadow(c, op, rgba[3] * s.alpha);
    setSource(c, rgba);
    if (op == Paint::Stroke) preserve ? cairo_stroke_preserve(cr) : cairo_stroke(cr);
    else preserve ? cairo_fill_preserve(cr) : cairo_fill(cr);
}

// Cairo names its fields by row and column: yx matches b and xy matches c. Swapping these two
// would reverse rotations. toCairo passes the values in the same order.
CGAffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }
cairo_matrix_t toCairo(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

}  // namespace

objc::Ref<CGContext> CGContext::createBitmap(CGSize size, double scale, bool opaque) {
    // Written this way round so that NaN also falls back to 1, as zero and negative scales do.
    if (!(scale > 0)) scale = 1;
    // Partial pixels round up, so 10.5 points at scale 1 make 11 pixels. The small subtraction
    // stops rounding error from adding one: a product a hair over 30 stays 30.
    const int w = std::max(0, static_cast<int>(std::ceil(std::max(0.0, size.width) * scale - 1e-9)));
    const int h = std::max(0, static_cast<int>(std::ceil(std::max(0.0, size.height) * scale - 1e-9)));
    cairo_surface_t* surface = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    auto c = objc::make<CGContext>();
    c->cr_ = cairo_create(surface);
    cairo_surface_destroy(surface);  // the cairo context keeps it
    c->size_ = size;
    c->scale_ = scale;
    c->ownsSurface_ = true;
    // From here on callers draw in points. CGContextGetCTM therefore reports this scale too: a
    // fresh context at scale 2 has a and d of 2.
    cairo_scale(c->cr_, scale, scale);
    return c;
}

objc::Ref<CGContext> CGContext::createForCairo(_cairo* cr, double scale) {
    auto c = objc::make<CGContext>();
    // Takes a reference of its own, which the destructor drops, so the caller keeps and must
    // release its own.
    c->cr_ = cairo_reference(cr);
    c->scale_ = scale > 0 ? scale : 1;
    cairo_surface_t* target = cairo_get_target(cr);
    // Only image surfaces can tell their pixel size; for other targets size_ is left as
    // constructed.
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
        c->size_ = {cairo_image_surface_get_width(target) / c->scale_,
                    cairo_image_surface_get_height(target) / c->scale_};
    }
    return c;
}

CGContext::~CGContext() {
    if (cr_) cairo_destroy(cr_);
}

_cairo_surface* CGContext::surface() const { return cairo_get_target(cr_); }

RGBA8 CGContext::pixelAt(int px, int py) const {
    cairo_surface_t* s = cairo_get_target(cr_);
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return {};
    // fromSurface takes over a reference, so one is added for it here; makeImage hands over its
    // fresh copy without adding one.
    cairo_surface_reference(s);
    auto img = UIImage::fromSurface(s, scale_);
    return img->pixelAt(px, py);
}

objc::Ref<UIImage> CGContext::makeImage() const {
    cairo_surface_t* s = cairo_get_target(cr_);
    if (!ownsSurface_ || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // The pixels are copied, so later drawing in this context does not alter the image.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, s, 0, 0);
    // SOURCE replaces the target pixels, alpha included, instead of blending them over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return UIImage::fromSurface(copy, scale_);
}

void CGContext::saveState() {
    cairo_save(cr_);
    // Copies the top entry, so states_ must never be empty. Its depth moves in step with cairo's
    // own save stack.
    states_.push_back(states_.back());
}

void CGContext::restoreState() {
    // The bottom entry stays. An unmatched restore is ignored here, as it would put the cairo
    // context into an error state.
    if (states_.size() <= 1) return;
    states_.pop_back();
    cairo_restore(cr_);
}

void CGContext::restoreToDepth(std::size_t depth) {
    while (states_.size() > std::max<std::size_t>(depth, 1)) restoreState();
}

CGContextRef UIGraphicsGetCurrentContext() { return contextStack.empty() ? nullptr : contextStack.back().get(); }

void UIGraphicsPushContext(CGContextRef ctx) {
    // A null context is not pushed, so a caller that passes one must not pop for it, or it would
    // remove someone else's context.
    if (ctx) contextStack.emplace_back(ctx);
}

void UIGraphicsPopContext() {
    if (!contextStack.empty()) contextStack.pop_back();
}

void CGContextSaveGState(CGContextRef c) {
    if (c) c->saveState();
}

void CGContextRestoreGState(CGContextRef c) {
    if (c) c->restoreState();
}

void CGContextTranslateCTM(CGContextRef c, double tx, double ty) {
    if (c) cairo_translate(c->cairo(), tx, ty);
}

void CGContextScaleCTM(CGContextRef c, double sx, double sy) {
    // A zero scale would put cairo into an error state for good.
    if (c && sx != 0 && sy != 0) cairo_scale(c->cairo(), sx, sy);
}

void CGContextRotateCTM(CGContextRef c, double angle) {
    if (c) cairo_rotate(c->cairo(), angle);
}

void CGContextConcatCTM(CGContextRef c, const CGAffineTransform& t) {
    // Cairo cannot work with a matrix that has no inverse, so a transform with zero determinant is
    // skipped and the matrix stays as it was.
    if (!c || t.a * t.d - t.b * t.c == 0) return;
    cairo_matrix_t m = toCairo(t);
    cairo_transform(c->cairo(), &m);
}

CGAffineTransform CGContextGetCTM(CGContextRef c) {
    if (!c) return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(c->cairo(), &m);
    return fromCairo(m);
}

void CGContextBeginPath(CGContextRef c) {
    if (c) cairo_new_path(c->cairo());
}

void CGContextMoveToPoint(CGContextRef c, double x, double y) {
    if (c) cairo_move_to(c->cairo(), x, y);
}

void CGContextAddLineToPoint(CGContextRef c, double x, double y) {
    if (c) cairo_line_to(c->cairo(), x, y);
}

void CGContextAddCurveToPoint(CGContextRef c, double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (c) cairo_curve_to(c->cairo(), c1x, c1y, c2x, c2y, x, y);
}

void CGContextAddQuadCurveToPoint(CGContextRef c, double cx, double cy, double x, double y) {
    if (!c) return;
    cairo_t* cr = c->cairo();
    // Cairo has just cubic curves, so the quadratic is raised: each new control point lies two
    // thirds of the way from an end to the old one. From (0, 0) by (3, 3) to (6, 0) they become
    // (2, 2) and (4, 2). With no current point the curve starts at the control point.
    double x0 = cx, y0 = cy;
    if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
    cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x + 2.0 / 3.0 * (cx - x),
                   y + 2.0 / 3.0 * (cy - y), x, y);
}

void CGContextAddArc(CGContextRef c, double x, double y, double radius, double startAngle, double endAngle,
                     int clockwise) {
    // The negated test also turns away a NaN radius, which a plain "radius < 0" would let through.
    if (!c || !(radius >= 0)) return;
    // Same sweep rule as paths: a full turn at most.
    CGPath arc;
    arc.arc({x, y}, radius, startAngle, endAngle, clockwise != 0);
    cairo_t* cr = c->cairo();
    for (const auto& e : arc.elements()) {
        if (e.type == CGPathElement::MoveToPoint) {
            // An open subpath is joined to the arc's start by a straight line; otherwise the arc
            // begins a new one.
            if (cairo_has_current_point(cr)) cairo_line_to(cr, e.points[0].x, e.points[0].y);
            else cairo_move_to(cr, e.points[0].x, e.points[0].y);
        } else if (e.type == CGPathElement::AddCurveToPoint) {
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
        }
    }
}

void CGContextAddRect(CGContextRef c, CGRect r) {
    if (c) cairo_rectangle(c->cairo(), r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
    if (!c || r.size.width <= 0 || r.size.height <= 0) return;
    cairo_t* cr = c->cairo();
    // The unit circle is stretched just while it is added. Restoring the matrix before painting
    // keeps a later stroke even in width instead of stretched along with it.
    cairo_save(cr);
    cairo_translate(cr, r.midX(), r.midY());
    cairo_scale(cr, r.size.width / 2, r.size.height / 2);
    // Without a new subpath cairo would draw a line from the current point to the start of the
    // circle.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void CGContextAddPath(CGContextRef c, CGPathRef path) {
    if (!c || !path) return;
    cairo_t* cr = c->cairo();
    for (const auto& e : path->elements()) {
        const auto& p = e.points;
        switch (e.type) {
            case CGPathElement::MoveToPoint:
                cairo_move_to(cr, p[0].x, p[0].y);
                break;
            case CGPathElement::AddLineToPoint:
                cairo_line_to(cr, p[0].x, p[0].y);
                break;
            case CGPathElement::AddQuadCurveToPoint:
                CGContextAddQuadCurveToPoint(c, p[0].x, p[0].y, p[1].x, p[1].y);
                break;
            case CGPathElement::AddCurveToPoint:
                cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case CGPathElement::CloseSubpath:
                cairo_close_path(cr);
                break;
        }
    }
}

void CGContextClosePath(CGContextRef c) {
    if (c && cairo_has_current_point(c->cairo())) cairo_close_path(c->cairo());
}

bool CGContextIsPathEmpty(CGContextRef c) {
    if (!c) return true;
    cairo_path_t* p = cairo_copy_path(c->cairo());
    const bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}

CGRect CGContextGetPathBoundingBox(CGContextRef c) {
    if (!c || CGContextIsPathEmpty(c)) return {};
    double x0, y0, x1, y1;
    cairo_path_extents(c->cairo(), &x0, &y0, &x1, &y1);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

void CGContextFillPath(CGContextRef c) {
    if (c) paintPath(c, Paint::Fill, false);
}

void CGContextEOFillPath(CGContextRef c) {
    if (c) paintPath(c, Paint::EOFill, false);
}

void CGContextStrokePath(CGContextRef c) {
    if (c) paintPath(c, Paint::Stroke, false);
}

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
    if (!c) return;
    switch (mode) {
        case kCGPathFill:
            return paintPath(c, Paint::Fill, false);
        case kCGPathEOFill:
            return paintPath(c, Paint::EOFill, false);
        case kCGPathStroke:
            return paintPath(c, Paint::Stroke, false);
        case kCGPathFillStroke:
            // The fill must preserve the path, or the stroke after it would have nothing left to
            // draw.
            paintPath(c, Paint::Fill, true);
            return paintPath(c, Paint::Stroke, false);
        case kCGPathEOFillStroke:
            paintPath(c, Paint::EOFill, true);
            return paintPath(c, Paint::Stroke, false);
    }
}

void CGContextFillRect(CGContextRef c, CGRect r) {
    if (!c) return;
    withOwnPath(c->cairo(), [&] {
        CGContextAddRect(c, r);
        paintPath(c, Paint::Fill, false);
    });
}

void CGContextStrokeRect(CGContextRef c, CGRect r) {
    if (!c) return;
    withOwnPath(c->cairo(), [&] {
        CGContextAddRect(c, r);
        paintPath(c, Paint::Stroke, false);
    });
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect r) {
    if (!c) return;
    withOwnPath(c->cairo(), [&] {
        CGContextAddEllipseInRect(c, r);
        paintPath(c, Paint::Fill, false);
    });
}

void CGContextClearRect(CGContextRef c, CGRect r) {
    if (!c) return;
    cairo_t* cr = c->cairo();
    withOwnPath(cr, [&] {
        cairo_save(cr);
        // CLEAR makes the pixels transparent whatever the source colour. Using cairo_fill directly
        // also keeps the shadow and alpha settings out of it, and the restore brings the normal
        // operator back.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        CGContextAddRect(c, r);
        cairo_fill(cr);
        cairo_restore(cr);
    });
}

void CGContextClip(CGContextRef c) {
    if (!c) return;
    cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_WINDING);
    // Clipping consumes the path and can only narrow the current clip. To widen it again, save the
    // state before and restore it after.
    cairo_clip(c->cairo());
}

void CGContextEOClip(CGContextRef c) {
    if (!c) return;
    cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(c->cairo());
}

void CGContextClipToRect(CGContextRef c, CGRect r) {
    if (!c) return;
    // Unlike CGContextClip, this leaves the path being built untouched, while the narrowed clip
    // stays in force.
    withOwnPath(c->cairo(), [&] {
        CGContextAddRect(c, r);
        cairo_set_fill_rule(c->cairo(), CAIRO_FILL_RULE_WINDING);
        cairo_clip(c->cairo());
    });
}

CGRect CGContextGetClipBoundingBox(CGContextRef c) {
    if (!c) return {};
    double x0, y0, x1, y1;
    cairo_clip_extents(c->cairo(), &x0, &y0, &x1, &y1);
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

void CGContextSetLineWidth(CGContextRef c, double width) {
    // Negative and NaN widths are ignored and the earlier width stays.
    if (c && width >= 0) cairo_set_line_width(c->cairo(), width);
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
    if (!c) return;
    cairo_set_line_cap(c->cairo(), cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                             : CAIRO_LINE_CAP_BUTT);
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
    if (!c) return;
    cairo_set_line_join(c->cairo(), join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                               : CAIRO_LINE_JOIN_MITER);
}

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) {
    if (c) setColor(c->state().fill, color);
}

void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) {
    if (c) setColor(c->state().stroke, color);
}

void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a) {
    // A temporary on the stack is enough, since setColor copies its components and keeps no
    // pointer.
    UIColor color(r, g, b, a);
    CGContextSetFillColorWithColor(c, &color);
}

void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a) {
    UIColor color(r, g, b, a);
    CGContextSetStrokeColorWithColor(c, &color);
}

void CGContextSetGrayFillColor(CGContextRef c, double gray, double a) {
    CGContextSetRGBFillColor(c, gray, gray, gray, a);
}

void CGContextSetAlpha(CGContextRef c, double alpha) {
    // NaN is the only value unequal to itself. It is turned into 0 first, because clamp would pass
    // it through.
    if (c) c->state().alpha = std::clamp(alpha != alpha ? 0.0 : alpha, 0.0, 1.0);
}

void CGContextSetShadow(CGContextRef c, CGSize offset, double blur) {
    UIColor black(0, 0, 0, 1.0 / 3.0);
    CGContextSetShadowWithColor(c, offset, blur, &black);
}

void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, double blur, CGColorRef color) {
    if (!c) return;
    auto& s = c->state();
    s.shadowOffset = offset;
    // A negative blur counts as none, leaving a sharp shadow if there is an offset.
    s.shadowBlur = std::max(0.0, blur);
    setColor(s.shadowColor, color);
}

void CGContextDrawImage(CGContextRef c, CGRect rect, const UIImage* image) {
    if (!c || !image || !image->surface() || image->pixelWidth() == 0 || image->pixelHeight() == 0) return;
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_t* cr = c->cairo();
    withOwnPath(cr, [&] {
        cairo_save(cr);
        cairo_translate(cr, rect.origin.x, rect.origin.y);
        // The source is measured in pixels, so the matrix is scaled to fit them to the rectangle:
        // a 40 by 20 pixel image in a 20 by 10 rectangle gets 0.5 both ways.
        cairo_scale(cr, rect.size.width / image->pixelWidth(), rect.size.height / image->pixelHeight());
        cairo_set_source_surface(cr, image->surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // PAD repeats the edge pixels, so filtering does not blend the borders with transparency.
        // The clip below then stops the padding from spreading outside the rectangle.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, image->pixelWidth(), image->pixelHeight());
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, c->state().alpha);
        cairo_restore(cr);
    });
}

}  // namespace uikit
