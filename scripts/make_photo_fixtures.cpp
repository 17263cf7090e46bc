// Makes the photo library's fixture images once; the results are committed
// below platform/resources/device/var/mobile/Media/DCIM/100APPLE/. Not part
// of the build:
//   g++ -std=c++20 scripts/make_photo_fixtures.cpp $(pkg-config --cflags --libs cairo libjpeg) -o /tmp/mkfix
//   /tmp/mkfix platform/resources/device/var/mobile/Media/DCIM/100APPLE
#include <cairo.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>  // needs size_t and FILE first

namespace {

// Draws three small landscapes in memory and saves them as two JPEGs and one PNG. main gets each
// surface from scene, owns it from then on, and writes them in turn, stopping at the first failure
// but still destroying all three. The PNG goes through cairo's own writer, while writeJPEG
// converts pixel rows for libjpeg. The output folder must already exist.
cairo_surface_t* scene(int w, int h, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, r, g, b);
    cairo_pattern_add_color_stop_rgb(sky, 1, 1, 1, 1);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.2);
    cairo_rectangle(cr, 0, h * 0.7, w, h * 0.3);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0.85, 0.2);
    cairo_arc(cr, w * 0.75, h * 0.25, h * 0.12, 0, 6.2832);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Completes pending drawing, as writeJPEG reads the pixel memory directly.
    cairo_surface_flush(s);
    return s;
}

bool writeJPEG(cairo_surface_t* s, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal libjpeg error, so the calls below are not
    // checked one by one.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(cairo_image_surface_get_width(s));
    c.image_height = JDIMENSION(cairo_image_surface_get_height(s));
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and must precede the quality call, whose
    // setting it would overwrite.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    std::vector<unsigned char> row(c.image_width * 3);
    while (c.next_scanline < c.image_height) {
        // Cairo stores an RGB24 pixel as a native-endian 32-bit word, so shifting finds the
        // channels in either byte order: 0x004C80E6 gives 4C, 80, E6. The stride is in bytes and
        // may include padding.
        auto* px = reinterpret_cast<const unsigned*>(data + stride * int(c.next_scanline));
        for (unsigned x = 0; x < c.image_width; ++x) {
            row[x * 3] = (px[x] >> 16) & 0xff;
            row[x * 3 + 1] = (px[x] >> 8) & 0xff;
            row[x * 3 + 2] = px[x] & 0xff;
        }
        JSAMPROW rows[] = {row.data()};
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Closing flushes buffered data, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    cairo_surface_t* a = scene(64, 48, 0.3, 0.5, 0.9);
    cairo_surface_t* b = scene(48, 64, 0.9, 0.4, 0.3);
    cairo_surface_t* c = scene(80, 60, 0.5, 0.3, 0.7);
    bool ok = writeJPEG(a, dir + "/IMG_0001.JPG") &&
              cairo_surface_write_to_png(b, (dir + "/IMG_0002.PNG").c_str()) == CAIRO_STATUS_SUCCESS &&
              writeJPEG(c, dir + "/IMG_0003.JPG");
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    cairo_surface_destroy(c);
    if (!ok) {
        std::fprintf(stderr, "could not write the fixtures into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
