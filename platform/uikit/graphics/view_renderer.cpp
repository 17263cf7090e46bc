#include "uikit/graphics/view_renderer.h"

#include <cairo.h>

#include <cmath>

#include "foundation/collections.h"
#include "objc/runtime.h"
#include "uikit/views/ui_view.h"
#include "uikit/main_thread.h"

namespace uikit {

namespace {

using objc::Value;

Value ask(objc::Object* view, std::string_view sel) {
    return objc::respondsTo(Value(view), sel) ? objc::send(view, sel) : Value();
}

bool visible(objc::Object* view) {
    if (ask(view, "isHidden").toBool()) return false;
    const Value alpha = ask(view, "alpha");
    return alpha.isNil() || alpha.toDouble() > 0;
}

// The view's own space within its superview's: the centre, then the
// transform about it, then the bounds' origin.
void enterView(CGContextRef ctx, objc::Object* view, const CGRect& bounds, bool atOrigin) {
    CGPoint centre;
    if (atOrigin) {
        centre = {bounds.size.width / 2, bounds.size.height / 2};
    } else if (objc::respondsTo(Value(view), "center")) {
        centre = objc::send(view, "center").point();
    } else {
        const CGRect frame = ask(view, "frame").rect();
        centre = {frame.midX(), frame.midY()};
    }
    CGContextTranslateCTM(ctx, centre.x, centre.y);
    CGContextConcatCTM(ctx, CGAffineTransformBox::from(ask(view, "transform")));
    CGContextTranslateCTM(ctx, -bounds.size.width / 2 - bounds.origin.x, -bounds.size.height / 2 - bounds.origin.y);
}

void renderView(objc::Object* view, CGContextRef ctx, bool atOrigin) {
    assertMainThread("drawing a view");
    if (!view || !visible(view)) return;
    const CGRect bounds = ask(view, "bounds").rect();
    const Value alphaValue = ask(view, "alpha");
    const double alpha = alphaValue.isNil() ? 1.0 : std::min(1.0, alphaValue.toDouble());
    cairo_t* cr = ctx->cairo();

    CGContextSaveGState(ctx);
    enterView(ctx, view, bounds, atOrigin);
    // Alpha applies to the view and its subviews as one picture.
    const bool group = alpha < 1;
    if (group) cairo_push_group(cr);

    double radius = 0;
    const Value layer = ask(view, "layer");
    if (layer.isObject() && objc::respondsTo(layer, "cornerRadius"))
        radius = objc::send(layer, "cornerRadius").toDouble();
    radius = std::max(0.0, std::min({radius, bounds.size.width / 2, bounds.size.height / 2}));
    auto addShape = [&] {
        CGContextBeginPath(ctx);
        if (radius > 0) {
            auto path = CGPathCreateMutable();
            CGPathAddRoundedRect(path.get(), nullptr, bounds, radius, radius);
            CGContextAddPath(ctx, path.get());
        } else {
            CGContextAddRect(ctx, bounds);
        }
    };

    if (ask(view, "clipsToBounds").toBool()) {
        addShape();
        CGContextClip(ctx);
    }
    // The layer's own background: a subclass may give `backgroundColor` a
    // meaning of its own (a balloon's fill) while its layer stays clear.
    auto* asView = dynamic_cast<UIView*>(view);
    const Value background = asView ? Value(asView->UIView::backgroundColor()) : ask(view, "backgroundColor");
    if (auto* color = background.as<UIColor>(); color && color->alpha() > 0) {
        CGContextSaveGState(ctx);
        CGContextSetFillColorWithColor(ctx, color);
        addShape();
        CGContextFillPath(ctx);
        CGContextRestoreGState(ctx);
    }
    if (objc::respondsTo(Value(view), "drawRect:")) {
        // drawRect: starts from a fresh state: black fill and stroke, no shadow.
        const std::size_t depth = ctx->stateDepth();
        CGContextSaveGState(ctx);
        ctx->state() = CGContext::State{};
        cairo_set_line_width(cr, 1);
        CGContextBeginPath(ctx);
        UIGraphicsPushContext(ctx);
        objc::send(view, "drawRect:", bounds);
        UIGraphicsPopContext();
        // A save left open by the view must not clip or colour its siblings
        // (nor break the alpha group around it).
        ctx->restoreToDepth(depth);
    }
    const Value subviews = ask(view, "subviews");
    if (auto* list = subviews.as<foundation::NSArray>()) {
        // A copy, so a drawRect: that changes the tree cannot upset the walk.
        const std::vector<Value> children = list->items();
        for (const auto& child : children) renderView(child.object(), ctx, false);
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, std::max(0.0, alpha));
    }
    CGContextRestoreGState(ctx);
}

}  // namespace

void renderViewInContext(objc::Object* view, CGContextRef ctx) {
    if (ctx) renderView(view, ctx, false);
}

Ref<UIImage> renderViewTreeToImage(objc::Object* root, double scale) {
    if (!root) return nullptr;
    const CGRect bounds = ask(root, "bounds").rect();
    if (!(bounds.size.width > 0) || !(bounds.size.height > 0)) return nullptr;
    auto ctx = CGContext::createBitmap(bounds.size, scale > 0 ? scale : 1);
    renderView(root, ctx.get(), true);
    return ctx->makeImage();
}

bool renderViewTree(objc::Object* root, const std::string& pngPath, double scale) {
    auto image = renderViewTreeToImage(root, scale);
    return image && image->writePNG(pngPath).ok();
}

}  // namespace uikit
