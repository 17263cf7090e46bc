/*
 * Converts between PNG or JPEG bytes and cairo image surfaces. PNG goes through cairo's stream
 * functions, with callbacks that read from or append to a std::string. JPEG goes through libjpeg,
 * with a packed pixel buffer standing between the library and the surface. Both decoders test the
 * leading bytes first, so the general decoder can offer the same input to one and then the other.
 * A surface handed out by a decoder belongs to the caller, who destroys it.
 */
#include "uikit/graphics/image_codecs.h"

#include <cairo.h>

#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace uikit {

namespace {

struct PngReader {
    const std::string* bytes;
    std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // Compares with what is left instead of adding to pos, so the sum cannot overflow; pos never
    // passes the size, so the subtraction cannot wrap. With 10 bytes and pos 8, a request for 4
    // fails because only 2 remain.
    if (r->bytes->size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// libjpeg reports fatal errors by calling error_exit; jump back instead of
// letting it end the process.
struct JpegError {
    // Must stay the first member: libjpeg keeps only a pointer to this part, and jpegErrorExit
    // casts it back to the whole JpegError to reach the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(err->jump, 1);
}

// Swallows warnings and trace messages, which do not stop the work; libjpeg's default handler
// would print them to stderr.
void jpegQuiet(j_common_ptr, int) {}

// At 4 bytes a pixel this caps the decoded buffer at 400,000,000 bytes.
constexpr long kMaxPixels = 100L * 1000 * 1000;  // refuse absurd dimensions before allocating

// Decodes into rows of BGRA (cairo's byte order on little-endian machines).
// No C++ object with a destructor lives across the setjmp.
bool decodeJpegRows(const unsigned char* data, unsigned long size, std::vector<unsigned char>* pixels, int* width,
                    int* height) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegQuiet;
    // setjmp answers 0 on the first pass. A fatal libjpeg error in the calls below lands here
    // again with 1, and the half-finished decompressor is released.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    // The header gives the dimensions before pixel memory is taken. 10000 x 10000 is exactly the
    // limit and passes; 12000 x 9000 is 108,000,000 and is refused.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        static_cast<long>(info.image_width) * info.image_height > kMaxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to follow jpeg_read_header, which resets the output colour space. This libjpeg-turbo
    // format fills the fourth byte with 255, so the pixels are opaque and already valid as cairo's
    // premultiplied ARGB32.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    pixels->resize(static_cast<std::size_t>(*width) * *height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels->data() + static_cast<std::size_t>(info.output_scanline) * *width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Takes tightly packed RGB, 3 bytes a pixel with no row padding. If *out is null on entry, libjpeg
// allocates the output and the caller frees it.
bool encodeJpegRows(const unsigned char* rgb, int width, int height, int quality, unsigned char** out,
                    unsigned long* outSize) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The order matters: the defaults are chosen from in_color_space, and they also reset the
    // quantisation tables, so the quality must be set after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, but compression only reads the row.
        JSAMPROW row = const_cast<unsigned char*>(rgb) + static_cast<std::size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

_cairo_surface* decodePNG(const std::string& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || bytes.compare(0, 8, kSignature, 8) != 0) return nullptr;
    PngReader reader{&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    // cairo reports a failed read through the surface's status, not through a null pointer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    // Other formats (grey, RGB24) are converted so every image reads alike.
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // A new ARGB32 surface starts fully transparent, so painting the source over it reproduces the
    // source's pixels.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return argb;
}

_cairo_surface* decodeJPEG(const std::string& bytes) {
    // A JPEG stream opens with the start-of-image marker FF D8. The casts matter because char may
    // be signed and would then never equal 0xFF.
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return nullptr;
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    if (!decodeJpegRows(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &pixels, &w, &h))
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may go on using stale cached content.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row because cairo chooses the stride, while the decoded rows are packed at w *
    // 4 bytes.
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + y * stride, pixels.data() + static_cast<std::size_t>(y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// A damaged PNG also falls through to the JPEG decoder, but its first byte 0x89 fails the marker
// test there, so the answer is still null.
_cairo_surface* decodeImage(const std::string& bytes) {
    if (auto* s = decodePNG(bytes)) return s;
    return decodeJPEG(bytes);
}

std::string encodePNG(_cairo_surface* surface) {
    std::string out;
    if (!surface) return out;
    // A failure midway may leave some bytes already appended; they are dropped so that callers see
    // an empty string.
    if (cairo_surface_write_to_png_stream(surface, writePng, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

std::string encodeJPEG(_cairo_surface* surface, int quality) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return {};
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return {};
    cairo_surface_flush(surface);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const bool hasAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * stride);
        unsigned char* out = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            // Premultiplied components are the colour over black, which is
            // what a format without alpha keeps.
            const std::uint32_t p = hasAlpha ? row[x] : (row[x] | 0xFF000000u);
            // The pixel is read as one 32-bit number, alpha on top: 0x80402010 gives red 0x40,
            // green 0x20 and blue 0x10, and the 0x80 is dropped.
            out[x * 3] = static_cast<unsigned char>(p >> 16);
            out[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            out[x * 3 + 2] = static_cast<unsigned char>(p);
        }
    }
    // Starting from null makes libjpeg allocate with malloc, hence the std::free below instead of
    // delete.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::string result;
    if (encodeJpegRows(rgb.data(), w, h, quality, &buffer, &size) && buffer) {
        result.assign(reinterpret_cast<const char*>(buffer), size);
    }
    std::free(buffer);
    return result;
}

}  // namespace uikit
