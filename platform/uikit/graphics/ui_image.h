#pragma once
// Bitmap images: decoded PNG or JPEG, or drawn in an image context. Pixels
// are kept premultiplied in device byte order; `size` is in points (pixels
// divided by `scale`).
#include <memory>
#include <string>

#include "foundation/result.h"
#include "objc/geometry.h"
#include "objc/nsobject.h"
#include "uikit/graphics/cg_context.h"

struct _cairo_surface;

namespace foundation {
class NSData;
}

namespace uikit {

using objc::Ref;

class UIImage : public objc::NSObject {
public:
    UIImage() = default;
    ~UIImage() override;
    // Takes over one reference to an image surface.
    static Ref<UIImage> fromSurface(_cairo_surface* surface, double scale = 1);

    // The image of that name in the main bundle, else among the toolkit's own
    // images; "name", "name.png" and "name@2x.png" are tried. Nil if none.
    static Ref<UIImage> imageNamed(const std::string& name);
    // Same lookup in a bundle object (answers `pathForResource:ofType:`).
    static Ref<UIImage> imageNamedInBundle(const std::string& name, objc::Object* bundle);
    // Only among the toolkit's own images (bundle "com.apple.UIKit").
    static Ref<UIImage> kitImageNamed(const std::string& name);
    // A file of the real file system (device paths are resolved by callers).
    static Ref<UIImage> imageWithContentsOfFile(const std::string& path);
    // PNG or JPEG bytes; nil for anything else or for damaged data.
    static Ref<UIImage> imageWithData(const foundation::NSData* data);
    static Ref<UIImage> imageWithBytes(const std::string& bytes, double scale = 1);
    // The icon of an application proxy (answers `resourcesDirectoryURL`),
    // scaled to the square of the format: 0 small (29), 1 spotlight (40),
    // 2 home screen (60) points. Nil when the application has no icon.
    static Ref<UIImage> iconForResourceProxyFormat(objc::Object* proxy, int format);

    CGSize size() const;
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    // Straight components of the pixel; clear outside the image.
    RGBA8 pixelAt(int px, int py) const;
    _cairo_surface* surface() const { return surface_; }

    void drawInRect(CGRect rect) const;  // into the current context
    void drawAtPoint(CGPoint point) const;

    // Encoded bytes; empty on failure.
    std::string pngBytes() const;
    // quality 0..1 maps to 1..100; alpha is dropped (composited on black, as
    // premultiplied pixels are).
    std::string jpegBytes(double quality) const;
    // The PNG form written to `path` (a path of this machine), replacing
    // what is there.
    foundation::Result<void> writePNG(const std::string& path) const;

private:
    _cairo_surface* surface_ = nullptr;
    double scale_ = 1;
};

// Nil for a nil image or when encoding fails.
Ref<foundation::NSData> UIImageJPEGRepresentation(const UIImage* image, double quality);
Ref<foundation::NSData> UIImagePNGRepresentation(const UIImage* image);

}  // namespace uikit
