/*
 * Builds paths as a flat list of elements and answers two questions about them: what box they
 * fill, and whether a point lies inside. The CGPath methods do the work and keep the element list,
 * the current point and the subpath start in step. The free functions at the end wrap them,
 * ignoring a null path and applying an optional transform to points before they are stored. Curves
 * stay curves in the list and are flattened only for hit testing. A line, curve or arc added
 * before there is a current point starts a subpath itself, so a list with elements in it begins
 * with a move.
 */
#include "uikit/graphics/cg_path.h"

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A null transform leaves the point as given, so the functions below can pass their optional m
// straight through.
CGPoint apply(const CGAffineTransform* m, double x, double y) {
    return m ? CGPointApplyAffineTransform({x, y}, *m) : CGPoint{x, y};
}

CGPoint lerp(CGPoint a, CGPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// At t = 0 only p0 has weight and at t = 1 only p1, so the chords sampled in containsPoint meet
// the curve's own end points.
CGPoint bezier(CGPoint p0, CGPoint c1, CGPoint c2, CGPoint p1, double t) {
    const double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p1.x,
            u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p1.y};
}

}  // namespace

void CGPath::moveTo(CGPoint p) {
    // A move right after a move replaces it, so empty subpaths don't pile up.
    if (!elements_.empty() && elements_.back().type == CGPathElement::MoveToPoint) {
        elements_.back().points[0] = p;
    } else {
        elements_.push_back({CGPathElement::MoveToPoint, {p}});
    }
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void CGPath::lineTo(CGPoint p) {
    // With nothing to draw from, the point becomes the start of a subpath and no line is stored.
    if (!hasCurrent_) return moveTo(p);
    elements_.push_back({CGPathElement::AddLineToPoint, {p}});
    current_ = p;
}

void CGPath::curveTo(CGPoint c1, CGPoint c2, CGPoint end) {
    // Without a current point the curve starts at its own first control point.
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({CGPathElement::AddCurveToPoint, {c1, c2, end}});
    current_ = end;
}

void CGPath::quadTo(CGPoint c, CGPoint end) {
    if (!hasCurrent_) moveTo(c);
    elements_.push_back({CGPathElement::AddQuadCurveToPoint, {c, end}});
    current_ = end;
}

void CGPath::arc(CGPoint centre, double radius, double start, double end, bool clockwise) {
    // The negated test also rejects a NaN radius. An infinite angle would keep the loops below
    // from ending. A rejected arc adds nothing, not even the joining line.
    if (!(radius >= 0) || !std::isfinite(start) || !std::isfinite(end)) return;
    double sweep = end - start;
    // Gives the sweep the sign its direction calls for and limits it to one turn. From 0 to pi/2
    // with clockwise true, the sweep of pi/2 becomes -3pi/2, the long way round.
    if (clockwise) {
        while (sweep > 0) sweep -= 2 * kPi;
        sweep = std::max(sweep, -2 * kPi);
    } else {
        while (sweep < 0) sweep += 2 * kPi;
        sweep = std::min(sweep, 2 * kPi);
    }
    auto at = [&](double a) { return CGPoint{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}; };
    const CGPoint first = at(start);
    if (hasCurrent_) lineTo(first);
    else moveTo(first);
    // Quarter turns or less per segment keep the cubic approximation tight.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / segments;
    // Handle length that makes a cubic follow the circle, about 0.5523 of the radius for a quarter
    // turn. It takes the sign of step, so the handles c1 and c2 point the right way for falling
    // angles too.
    const double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    double a = start;
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        const CGPoint p0 = at(a), p1 = at(b);
        const CGPoint c1{p0.x - k * std::sin(a), p0.y + k * std::cos(a)};
        const CGPoint c2{p1.x + k * std::sin(b), p1.y - k * std::cos(b)};
        curveTo(c1, c2, p1);
        a = b;
    }
}

void CGPath::close() {
    if (!hasCurrent_) return;
    if (!elements_.empty() && elements_.back().type == CGPathElement::CloseSubpath) return;
    elements_.push_back({CGPathElement::CloseSubpath, {}});
    // The current point stays valid after a close, so a line added next leaves from the subpath's
    // start without a new move.
    current_ = subpathStart_;
}

// Rewrites all three point slots whatever the type, since readers take only those the type uses.
// The current point and subpath start move too, so later segments and close() carry on from the
// transformed place.
void CGPath::transform(const CGAffineTransform& t) {
    for (auto& e : elements_)
        for (auto& p : e.points) p = CGPointApplyAffineTransform(p, t);
    current_ = CGPointApplyAffineTransform(current_, t);
    subpathStart_ = CGPointApplyAffineTransform(subpathStart_, t);
}

CGRect CGPath::boundingBox() const {
    if (elements_.empty()) return {};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& e : elements_) {
        // Only the slots the type uses may count; the others hold no point of the path and could
        // stretch the box.
        int n = 0;
        switch (e.type) {
            case CGPathElement::MoveToPoint:
            case CGPathElement::AddLineToPoint:
                n = 1;
                break;
            case CGPathElement::AddQuadCurveToPoint:
                n = 2;
                break;
            case CGPathElement::AddCurveToPoint:
                n = 3;
                break;
            case CGPathElement::CloseSubpath:
                n = 0;
                break;
        }
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.points[i].x);
            y0 = std::min(y0, e.points[i].y);
            x1 = std::max(x1, e.points[i].x);
            y1 = std::max(y1, e.points[i].y);
        }
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

bool CGPath::containsPoint(CGPoint p, bool evenOdd) const {
    // Flatten to polygons and count windings of a ray towards +x.
    int winding = 0, crossings = 0;
    CGPoint cur, start;
    auto edge = [&](CGPoint a, CGPoint b) {
        // A vertex level with the ray is treated as having the smaller y, so a ray through a
        // corner isn't counted once for each edge passing through it. Horizontal edges drop out
        // here as well, which keeps the divisor below from being zero.
        if ((a.y <= p.y) == (b.y <= p.y)) return;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        // For a rectangle from (0,0) to (10,10) and p = (5,5), only the right edge at x = 10
        // passes; it runs towards larger y, so winding is 1. An edge exactly through p isn't
        // counted, so (0,5) is inside and (10,5) is not.
        if (x > p.x) {
            ++crossings;
            winding += b.y > a.y ? 1 : -1;
        }
    };
    for (const auto& e : elements_) {
        switch (e.type) {
            case CGPathElement::MoveToPoint:
                // A new subpath closes the one before it. At the first move cur and start are
                // still equal, so this adds nothing.
                edge(cur, start);
                cur = start = e.points[0];
                break;
            case CGPathElement::AddLineToPoint:
                edge(cur, e.points[0]);
                cur = e.points[0];
                break;
            case CGPathElement::AddQuadCurveToPoint: {
                // Raises the quadratic to the equivalent cubic, whose handles lie two thirds of
                // the way from each end to the single control point, so bezier() serves both curve
                // types.
                const CGPoint c1 = lerp(cur, e.points[0], 2.0 / 3.0), c2 = lerp(e.points[1], e.points[0], 2.0 / 3.0);
                CGPoint prev = cur;
                for (int i = 1; i <= 16; ++i) {
                    const CGPoint q = bezier(cur, c1, c2, e.points[1], i / 16.0);
                    edge(prev, q);
                    prev = q;
                }
                cur = e.points[1];
                break;
            }
            case CGPathElement::AddCurveToPoint: {
                CGPoint prev = cur;
                for (int i = 1; i <= 16; ++i) {
                    const CGPoint q = bezier(cur, e.points[0], e.points[1], e.points[2], i / 16.0);
                    edge(prev, q);
                    prev = q;
                }
                cur = e.points[2];
                break;
            }
            case CGPathElement::CloseSubpath:
                edge(cur, start);
                cur = start;
                break;
        }
    }
    edge(cur, start);  // filling closes open subpaths
    // For a point inside the inner of two nested rectangles drawn the same way, crossings and
    // winding are both 2: a hole under even-odd, filled under non-zero.
    return evenOdd ? (crossings % 2) != 0 : winding != 0;
}

objc::Ref<CGPath> CGPathCreateMutable() { return objc::make<CGPath>(); }

// Replaying the elements also sets the copy's current point and subpath start. A null path gives
// an empty one.
objc::Ref<CGPath> CGPathCreateMutableCopy(CGPathRef path) {
    auto copy = objc::make<CGPath>();
    if (path) CGPathAddPath(copy.get(), nullptr, path);
    return copy;
}

objc::Ref<CGPath> CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m) {
    auto p = objc::make<CGPath>();
    CGPathAddRect(p.get(), m, rect);
    return p;
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, double x, double y) {
    if (path) path->moveTo(apply(m, x, y));
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, double x, double y) {
    if (path) path->lineTo(apply(m, x, y));
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, double c1x, double c1y, double c2x,
                           double c2y, double x, double y) {
    if (path) path->curveTo(apply(m, c1x, c1y), apply(m, c2x, c2y), apply(m, x, y));
}

void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, double cx, double cy, double x,
                               double y) {
    if (path) path->quadTo(apply(m, cx, cy), apply(m, x, y));
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, double x, double y, double radius,
                  double startAngle, double endAngle, bool clockwise) {
    if (!path) return;
    if (!m) return path->arc({x, y}, radius, startAngle, endAngle, clockwise);
    // The arc is built apart, in the space before m, and transformed as a whole, because m can
    // turn the circle into an ellipse that arc() has no way to describe.
    CGPath arc;
    if (path->hasCurrentPoint()) {
        // The joining line must start at the existing point, untransformed.
        const CGAffineTransform inv = CGAffineTransformInvert(*m);
        arc.moveTo(CGPointApplyAffineTransform(path->currentPoint(), inv));
    }
    arc.arc({x, y}, radius, startAngle, endAngle, clockwise);
    arc.transform(*m);
    const auto& els = arc.elements();
    // If path had a current point, element 0 is the seeding move and is skipped, as path is
    // already there.
    for (std::size_t i = path->hasCurrentPoint() ? 1 : 0; i < els.size(); ++i) {
        const auto& e = els[i];
        if (e.type == CGPathElement::MoveToPoint) path->moveTo(e.points[0]);
        else if (e.type == CGPathElement::AddLineToPoint) path->lineTo(e.points[0]);
        else if (e.type == CGPathElement::AddCurveToPoint) path->curveTo(e.points[0], e.points[1], e.points[2]);
    }
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
    if (!path) return;
    path->moveTo(apply(m, r.minX(), r.minY()));
    path->lineTo(apply(m, r.maxX(), r.minY()));
    path->lineTo(apply(m, r.maxX(), r.maxY()));
    path->lineTo(apply(m, r.minX(), r.maxY()));
    path->close();
}

void CGPathAddRoundedRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r, double cw, double ch) {
    if (!path) return;
    // The radius is held to half the shorter side: a 100 by 40 rectangle with corner sizes of 30
    // gets 20, and its short sides vanish.
    const double rad = std::max(0.0, std::min({cw, ch, r.size.width / 2, r.size.height / 2}));
    if (rad <= 0) return CGPathAddRect(path, m, r);
    CGPath p;
    p.moveTo({r.minX() + rad, r.minY()});
    // Each arc begins with a line from the current point, which draws the straight side leading to
    // its corner. The last arc ends where the first side began.
    p.arc({r.maxX() - rad, r.minY() + rad}, rad, -kPi / 2, 0, false);
    p.arc({r.maxX() - rad, r.maxY() - rad}, rad, 0, kPi / 2, false);
    p.arc({r.minX() + rad, r.maxY() - rad}, rad, kPi / 2, kPi, false);
    p.arc({r.minX() + rad, r.minY() + rad}, rad, kPi, 3 * kPi / 2, false);
    p.close();
    CGPathAddPath(path, m, &p);
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other) {
    if (!path || !other) return;
    for (const auto& e : other->elements()) {
        auto pt = [&](int i) { return apply(m, e.points[i].x, e.points[i].y); };
        switch (e.type) {
            case CGPathElement::MoveToPoint:
                path->moveTo(pt(0));
                break;
            case CGPathElement::AddLineToPoint:
                path->lineTo(pt(0));
                break;
            case CGPathElement::AddQuadCurveToPoint:
                path->quadTo(pt(0), pt(1));
                break;
            case CGPathElement::AddCurveToPoint:
                path->curveTo(pt(0), pt(1), pt(2));
                break;
            case CGPathElement::CloseSubpath:
                path->close();
                break;
        }
    }
}

void CGPathCloseSubpath(CGMutablePathRef path) {
    if (path) path->close();
}

bool CGPathIsEmpty(CGPathRef path) { return !path || path->isEmpty(); }

CGRect CGPathGetBoundingBox(CGPathRef path) { return path ? path->boundingBox() : CGRect{}; }

bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
    if (!path) return false;
    // Moves the point back instead of the path forward, so the answer is for the path as m would
    // place it. If m shifts by (10,0), the point (15,5) is tested as (5,5).
    if (m) point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
    return path->containsPoint(point, eoFill);
}

}  // namespace uikit
