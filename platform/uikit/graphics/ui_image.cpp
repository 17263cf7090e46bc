/*
 * Builds images over cairo surfaces, reads their pixels, and encodes or draws them. Names, files
 * and data all narrow down to bytes, which are decoded and handed to fromSurface; from there the
 * image owns the surface and its destructor releases it. Lookups try candidate paths in order and
 * answer nil when none decodes. Sizes in points come from the pixel size divided by the scale, and
 * drawing goes through the current graphics context.
 */
#include "uikit/graphics/ui_image.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "foundation/collections.h"
#include "foundation/fd_io.h"
#include "uikit/graphics/image_codecs.h"
#include "uikit/graphics/image_lookup.h"

namespace uikit {

UIImage::~UIImage() {
    if (surface_) cairo_surface_destroy(surface_);
}

// The caller's reference is consumed on every path: a surface in an error state is destroyed here,
// so callers must not destroy it after a failure either. A scale that is zero, negative or NaN
// becomes 1, which keeps the division in size() sound.
Ref<UIImage> UIImage::fromSurface(_cairo_surface* surface, double scale) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto img = objc::make<UIImage>();
    img->surface_ = surface;
    img->scale_ = scale > 0 ? scale : 1;
    return img;
}

Ref<UIImage> UIImage::imageWithBytes(const std::string& bytes, double scale) {
    return fromSurface(decodeImage(bytes), scale);
}

Ref<UIImage> UIImage::imageWithData(const foundation::NSData* data) {
    return data ? imageWithBytes(data->bytes()) : nullptr;
}

Ref<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto bytes = foundation::readWholeFile(path);
    if (!bytes) return nullptr;
    // "name@2x.png" holds twice as many pixels per point.
    const auto slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const double scale = file.find("@2x.") != std::string::npos ? 2 : file.find("@3x.") != std::string::npos ? 3 : 1;
    return imageWithBytes(*bytes, scale);
}

Ref<UIImage> UIImage::imageNamedInBundle(const std::string& name, objc::Object* bundle) {
    if (name.empty() || !bundle) return nullptr;
    // A candidate that is missing or does not decode is passed over, and the first one that loads
    // wins.
    for (const auto& path : imageFileCandidates(name, bundle)) {
        if (auto img = imageWithContentsOfFile(path)) return img;
    }
    return nullptr;
}

Ref<UIImage> UIImage::kitImageNamed(const std::string& name) { return imageNamedInBundle(name, kitBundle().get()); }

Ref<UIImage> UIImage::imageNamed(const std::string& name) {
    if (auto img = imageNamedInBundle(name, mainBundle().get())) return img;
    return kitImageNamed(name);
}

Ref<UIImage> UIImage::iconForResourceProxyFormat(objc::Object* proxy, int format) {
    Ref<UIImage> icon;
    for (const auto& path : applicationIconCandidates(proxy)) {
        if ((icon = imageWithContentsOfFile(path))) break;
    }
    if (!icon) return nullptr;
    // Any other format gives side 0, and the icon is returned at its own size. The redrawn icon
    // keeps the source's scale.
    const double side = format == 0 ? 29 : format == 1 ? 40 : format == 2 ? 60 : 0;
    if (side == 0) return icon;
    auto ctx = CGContext::createBitmap({side, side}, icon->scale());
    CGContextDrawImage(ctx.get(), {{0, 0}, {side, side}}, icon.get());
    return ctx->makeImage();
}

CGSize UIImage::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

int UIImage::pixelWidth() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }

int UIImage::pixelHeight() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

// Undoes the premultiplication, rounding to nearest: a stored component of 64 with alpha 128 gives
// (64 * 255 + 64) / 128 = 128. Alpha 0 returns early, which also avoids dividing by zero.
RGBA8 UIImage::pixelAt(int px, int py) const {
    if (!surface_ || px < 0 || py < 0 || px >= pixelWidth() || py >= pixelHeight()) return {};
    // Cairo requires a flush before its pixel memory is read directly, as drawing may still be
    // pending.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto format = cairo_image_surface_get_format(surface_);
    std::uint32_t p = 0;
    if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) {
        // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
        p = reinterpret_cast<const std::uint32_t*>(data + py * stride)[px];
        // The top byte of an RGB24 pixel is unused and may hold anything, so it is forced to
        // opaque.
        if (format == CAIRO_FORMAT_RGB24) p |= 0xFF000000u;
    } else if (format == CAIRO_FORMAT_A8) {
        p = static_cast<std::uint32_t>(data[py * stride + px]) << 24;
    } else {
        return {};
    }
    const unsigned a = p >> 24;
    if (a == 0) return {};
    auto straight = [a](unsigned v) { return static_cast<std::uint8_t>(std::min(255u, (v * 255 + a / 2) / a)); };
    return {straight((p >> 16) & 0xFF), straight((p >> 8) & 0xFF), straight(p & 0xFF), static_cast<std::uint8_t>(a)};
}

void UIImage::drawInRect(CGRect rect) const { CGContextDrawImage(UIGraphicsGetCurrentContext(), rect, this); }

void UIImage::drawAtPoint(CGPoint point) const { drawInRect({point, size()}); }

std::string UIImage::pngBytes() const { return encodePNG(surface_); }

std::string UIImage::jpegBytes(double quality) const {
    // NaN is the one value unequal to itself; clamp would let it through to lround.
    if (quality != quality) quality = 0;
    const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return encodeJPEG(surface_, std::max(1, q));
}

foundation::Result<void> UIImage::writePNG(const std::string& path) const {
    // Encoding comes before the file is opened, because O_TRUNC would otherwise empty an existing
    // file even when there is nothing to write.
    const std::string bytes = pngBytes();
    if (bytes.empty()) return foundation::Failure{"cannot write " + path, "the image cannot be encoded as PNG"};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return foundation::Failure::fromErrno("cannot write " + path, errno);
    auto written = foundation::writeAll(fd, bytes);
    // A close can report a late write error. It is recorded only if the write succeeded, so the
    // first error is kept.
    if (::close(fd) != 0 && written) written = foundation::Failure::fromErrno("cannot write", errno);
    if (!written) return written.error().withWhat("cannot write " + path);
    return {};
}

Ref<foundation::NSData> UIImageJPEGRepresentation(const UIImage* image, double quality) {
    if (!image) return nullptr;
    std::string bytes = image->jpegBytes(quality);
    if (bytes.empty()) return nullptr;
    return foundation::NSData::create(std::move(bytes));
}

Ref<foundation::NSData> UIImagePNGRepresentation(const UIImage* image) {
    if (!image) return nullptr;
    std::string bytes = image->pngBytes();
    if (bytes.empty()) return nullptr;
    return foundation::NSData::create(std::move(bytes));
}

}  // namespace uikit
