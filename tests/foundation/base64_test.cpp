/*
 * Tests base64 encoding and decoding against fixed pairs, malformed texts and every byte value.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "foundation/text_encoding.h"

namespace {

TEST(Base64, EncodesEachTailLengthAndDecodesItBack) {
    const struct {
        // A std::string with an explicit length, since a plain C string would end at a zero byte.
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe\x3e\x3f", 5), "AP/+Pj8="},  // both high letters, and a zero byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foundation::base64Encode(c.bytes), c.text);
        auto back = foundation::base64Decode(c.text);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, c.bytes);
    }
}

TEST(Base64, RefusesWhatIsNotBase64Text) {
    // These are missing padding, foreign characters, the URL-style letters - and _, and a lone
    // letter. "Zh==" has the right shape, but h is 33, binary 100001, and the low four bits, which
    // belong to no byte, are not zero.
    for (const char* text : {"Zg", "Zg=", "Zm9v!", "Zm-v", "Zm_v", "Z===", "Zh=="}) {
        SCOPED_TRACE(text);
        auto r = foundation::base64Decode(text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, EINVAL);
        EXPECT_EQ(r.error().message(), "not base64 text");
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // Dropping 0 to 3 leading bytes gives lengths 256 to 253, which cover each remainder modulo 3.
    for (std::size_t cut = 0; cut < 4; ++cut) {
        const std::string bytes = all.substr(cut);
        const std::string text = foundation::base64Encode(bytes);
        // Every started group of three bytes takes four letters: 256 bytes give 258 / 3 * 4 = 344.
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        auto back = foundation::base64Decode(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
}

}  // namespace
