/*
 * Draws small pictures in memory and checks what becomes of their pixels when they are encoded,
 * written to disk, read back or scaled. Most tests start from one sample of known colours, so a
 * few probes tell whether sides, alpha and size survived. PNG results are compared exactly and
 * JPEG ones within a tolerance, as JPEG loses detail. Drawing goes to the innermost open image
 * context, so a picture has to be fetched before its context is ended, and each begin needs its
 * own end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "foundation/collections.h"
#include "uikit/graphics/image_context.h"

using namespace uikit;

namespace {

// Left half red, right half opaque blue, with a half-transparent green strip.
Ref<UIImage> sampleImage(CGSize size, double scale = 1) {
    // The context is not opaque, so the alpha of the strip is kept in the picture.
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, {{0, 0}, {size.width / 2, size.height}});
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, {{size.width / 2, 0}, {size.width / 2, size.height}});
    // The strip is emptied before the green goes on. Over clear pixels the half-transparent fill
    // keeps an alpha of 128; over the red it would blend into an opaque mix of about {127, 128,
    // 0}.
    CGContextClearRect(c, {{0, 0}, {size.width, 4}});
    CGContextSetRGBFillColor(c, 0, 1, 0, 0.5);
    CGContextFillRect(c, {{0, 0}, {size.width, 4}});
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return img;
}

// The tolerance is inclusive and applies to each channel by itself, alpha too.
bool near(RGBA8 a, RGBA8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// The process id in the name keeps test programs that run at the same time out of each other's
// files. Calling this again in one process gives the same folder.
std::filesystem::path tempDir() {
    auto dir = std::filesystem::temp_directory_path() / ("brimlet-graphics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

TEST(ImageContext, GivesTheDrawnPictureAndNests) {
    // With no context open there is no picture, and the answer is null.
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    UIGraphicsBeginImageContext({10, 10});
    CGContextRef outer = UIGraphicsGetCurrentContext();
    UIGraphicsBeginImageContextWithOptions({4, 4}, false, 2);
    auto inner = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // Ending the inner context must bring back the very same outer one, not just some open
    // context.
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->size(), (CGSize{4, 4}));
    // Size is in points and width in pixels: 4 points at scale 2 make 8 pixels.
    EXPECT_EQ(inner->pixelWidth(), 8);
    EXPECT_EQ(inner->scale(), 2);
}

TEST(ImageJPEG, FullQualityIsARealJpegThatDecodesToTheSameSize) {
    auto img = sampleImage({64, 48});
    ASSERT_TRUE(img);
    auto data = UIImageJPEGRepresentation(img.get(), 1.0);
    ASSERT_TRUE(data);
    const std::string& b = data->bytes();
    // Keeps the reads of the first and last two bytes inside the data; on empty data, size() - 2
    // would wrap around.
    ASSERT_GT(b.size(), 4u);
    // A JPEG begins with FF D8 and ends with FF D9. The casts are needed where char is signed,
    // since the byte FF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0xD8);
    EXPECT_EQ(static_cast<unsigned char>(b[b.size() - 2]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(b[b.size() - 1]), 0xD9);

    auto decoded = UIImage::imageWithData(data.get());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (CGSize{64, 48}));
    // Row 30 is well below the strip, and columns 10 and 50 lie on either side of the colour
    // change at 32.
    EXPECT_TRUE(near(decoded->pixelAt(10, 30), (RGBA8{255, 0, 0, 255}), 8));
    EXPECT_TRUE(near(decoded->pixelAt(50, 30), (RGBA8{0, 0, 255, 255}), 8));
    // Alpha is dropped: the half-green strip becomes green over black.
    EXPECT_TRUE(near(decoded->pixelAt(10, 1), (RGBA8{0, 128, 0, 255}), 12));

    auto small = UIImageJPEGRepresentation(img.get(), 0.1);
    ASSERT_TRUE(small);
    EXPECT_LT(small->length(), data->length()) << "quality drives the compression";
}

TEST(ImagePNG, RoundTripKeepsEveryPixelIncludingAlpha) {
    auto img = sampleImage({20, 10});
    auto data = UIImagePNGRepresentation(img.get());
    ASSERT_TRUE(data);
    // The signature's first byte is not a letter, so the name is read from the second.
    EXPECT_EQ(data->bytes().substr(1, 3), "PNG");
    auto back = UIImage::imageWithData(data.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelWidth(), 20);
    ASSERT_EQ(back->pixelHeight(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(back->pixelAt(x, y), img->pixelAt(x, y)) << x << "," << y;
    EXPECT_EQ(back->pixelAt(3, 1).a, 128);
}

TEST(ImagePNG, AFileThatCannotBeWrittenSaysWhy) {
    const auto dir = tempDir();
    auto img = sampleImage({4, 4});
    const std::string path = (dir / "no-such-folder" / "x.png").string();
    auto written = img->writePNG(path);
    ASSERT_FALSE(written);
    // The parent folder is missing and is not created by the write, so the system's own error code
    // has to come through.
    EXPECT_EQ(written.error().code, ENOENT);
    EXPECT_EQ(written.error().message(), "cannot write " + path + ": No such file or directory");
    // A second write replaces the first whole.
    const std::string icon = (dir / "Icon.png").string();
    // The larger picture goes first, so a width of 4 afterwards can only come from the second
    // write.
    ASSERT_TRUE(sampleImage({40, 40})->writePNG(icon));
    ASSERT_TRUE(img->writePNG(icon));
    auto back = UIImage::imageWithContentsOfFile(icon);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
}

TEST(ImagePNG, FilesLoadWithTheirScaleAndBadBytesGiveNil) {
    const auto dir = tempDir();
    auto img = sampleImage({8, 6}, 2);
    ASSERT_TRUE(img->writePNG((dir / "Icon@2x.png").string()));
    ASSERT_TRUE(img->writePNG((dir / "Icon.png").string()));
    auto two = UIImage::imageWithContentsOfFile((dir / "Icon@2x.png").string());
    auto one = UIImage::imageWithContentsOfFile((dir / "Icon.png").string());
    ASSERT_TRUE(two && one);
    // Both files hold 16 by 12 pixels. The @2x in the name halves that to 8 by 6 points; without
    // it a pixel counts as a point.
    EXPECT_EQ(two->size(), (CGSize{8, 6}));
    EXPECT_EQ(one->size(), (CGSize{16, 12}));
    EXPECT_EQ(UIImage::imageWithContentsOfFile((dir / "missing.png").string()), nullptr);

    const std::string png = img->pngBytes();
    // Empty data, plain text, a PNG cut in half, and a JPEG start followed by junk: the last two
    // open like real pictures, so looking at the first bytes is not enough to refuse them.
    for (const std::string& bad : {std::string(), std::string("not an image"), png.substr(0, png.size() / 2),
                                   std::string("\xFF\xD8\xFF\xE0garbage", 11)}) {
        EXPECT_EQ(UIImage::imageWithBytes(bad), nullptr) << bad.size();
    }
    std::filesystem::remove_all(dir);
}

TEST(ImageDraw, DrawInRectScalesIntoTheContext) {
    auto img = sampleImage({10, 10});
    UIGraphicsBeginImageContext({40, 20});
    img->drawInRect({{0, 0}, {40, 20}});
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(out);
    // The sample grows 4 times in width and 2 times in height, so the strip reaches down to row 8
    // and the colours meet at column 20. Both probes stay clear of those edges.
    EXPECT_EQ(out->pixelAt(5, 15), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(out->pixelAt(35, 15), (RGBA8{0, 0, 255, 255}));
}
