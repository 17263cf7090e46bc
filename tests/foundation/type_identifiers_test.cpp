/*
 * Checks the mapping between file extensions, MIME types and type identifiers, and which
 * identifiers conform to which. An extension is first turned into an identifier, and that
 * identifier alone is then used to ask for the MIME type and for conformance. Extensions without a
 * well-known identifier get a dynamic one starting with "dyn.", which must still lead back to what
 * it was made from.
 */
#include <gtest/gtest.h>

#include "foundation/type_identifiers.h"

using namespace foundation;

namespace {

TEST(TypeIdentifiers, ExtensionsGiveTypesAndMimeTypesFromTheSystemData) {
    struct Case {
        const char* ext;
        const char* uti;   // nullptr: a dynamic identifier
        const char* mime;  // nullptr: none
        bool image;
    };
    const Case cases[] = {
        {"jpg", "public.jpeg", "image/jpeg", true},
        {"JPG", "public.jpeg", "image/jpeg", true},
        {"jpeg", "public.jpeg", "image/jpeg", true},
        {"png", "public.png", "image/png", true},
        {"gif", "com.compuserve.gif", "image/gif", true},
        {"html", "public.html", "text/html", false},
        {"HTML", "public.html", "text/html", false},
        {"pdf", "com.adobe.pdf", "application/pdf", false},
        {"txt", "public.plain-text", "text/plain", false},
        {"mov", "com.apple.quicktime-movie", "video/quicktime", false},
        {"MOV", "com.apple.quicktime-movie", "video/quicktime", false},
        {"mp4", "public.mpeg-4", "video/mp4", false},
        // Known to the system data but without a well-known name.
        {"webp", nullptr, "image/webp", true},
        {"brimletunknown", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        std::string uti = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, c.ext, nullptr);
        if (c.uti) EXPECT_EQ(uti, c.uti);
        else EXPECT_EQ(uti.rfind("dyn.", 0), 0u) << uti;
        // For webp the dynamic identifier has to be enough to find image/webp and to conform to
        // the image type.
        auto mime = UTTypeCopyPreferredTagWithClass(uti, kUTTagClassMIMEType);
        if (c.mime) {
            ASSERT_TRUE(mime);
            EXPECT_EQ(*mime, c.mime);
        } else {
            // The streamed text is evaluated only when the check fails, and mime then holds a
            // value.
            EXPECT_FALSE(mime) << *mime;
        }
        EXPECT_EQ(UTTypeConformsTo(uti, kUTTypeImage), c.image);
        EXPECT_TRUE(UTTypeConformsTo(uti, kUTTypeData));
    }
}

TEST(TypeIdentifiers, DifferentUnknownExtensionsGetDifferentIdentifiers) {
    auto a = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "brimleta", nullptr);
    auto b = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "brimletb", nullptr);
    // A single shared identifier for unknown types would lose the extension, which the next line
    // asks back.
    EXPECT_NE(a, b);
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass(a, kUTTagClassFilenameExtension), "brimleta");
}

TEST(TypeIdentifiers, MimeTypesAndConformanceOfTheHierarchy) {
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, "IMAGE/JPEG", nullptr), "public.jpeg");
    // Both jpg and jpeg lead to this identifier; the way back gives one preferred extension.
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.jpeg", kUTTagClassFilenameExtension), "jpeg");
    // An unknown tag class and an unknown identifier both give no value, which differs from an
    // empty string.
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("public.jpeg", "no.such.class"), std::nullopt);
    EXPECT_EQ(UTTypeCopyPreferredTagWithClass("com.example.unknown", kUTTagClassMIMEType), std::nullopt);
    EXPECT_TRUE(UTTypeConformsTo("public.image", kUTTypeImage));
    EXPECT_TRUE(UTTypeConformsTo("PUBLIC.JPEG", "public.image"));
    EXPECT_TRUE(UTTypeConformsTo("public.mpeg-4", kUTTypeMovie));
    EXPECT_TRUE(UTTypeConformsTo("public.html", kUTTypeText));
    // Conformance runs from the specific to the general: a JPEG is an image, but an image need not
    // be a JPEG.
    EXPECT_FALSE(UTTypeConformsTo("public.image", "public.jpeg"));
    EXPECT_FALSE(UTTypeConformsTo("com.adobe.pdf", kUTTypeImage));
    EXPECT_FALSE(UTTypeConformsTo("com.example.unknown", kUTTypeImage));
}

}  // namespace
