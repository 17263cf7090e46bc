#pragma once
// Decoding and encoding of PNG and JPEG bytes to and from cairo image
// surfaces. Internal to the drawing code.
#include <string>

struct _cairo_surface;

namespace uikit {

// A new ARGB32 surface, or null when the bytes are not a readable image.
_cairo_surface* decodeImage(const std::string& bytes);
_cairo_surface* decodePNG(const std::string& bytes);
_cairo_surface* decodeJPEG(const std::string& bytes);
// Encoded bytes, empty on failure. quality is libjpeg's 1..100.
std::string encodePNG(_cairo_surface* surface);
std::string encodeJPEG(_cairo_surface* surface, int quality);

}  // namespace uikit
