/*
 * Checks how form bodies, URL paths and the bearer header are made from raw UTF-8 text.
 */
#include <gtest/gtest.h>

#include "cloud/url_text.h"

namespace {

TEST(RequestText, FormBodyEncodesEachValueOnce) {
    // A plus sign must become %2B, because form decoding reads a bare one as a space.
    EXPECT_EQ(bl::formBody({{"grant_type", "refresh_token"}, {"refresh_token", "a+b&c=d%e f/é"}}),
              "grant_type=refresh_token&refresh_token=a%2Bb%26c%3Dd%25e%20f%2F%C3%A9");
    EXPECT_EQ(bl::formBody({}), "");
    EXPECT_EQ(bl::formBody({{"code", ""}}), "code=");
}

TEST(RequestText, PathsAndBearer) {
    struct Case {
        const char* in;
        const char* path;
    } cases[] = {
        {"/", "/"},
        {"/a b/c#d?e%f", "/a%20b/c%23d%3Fe%25f"},
        {"/Ünïcode/日本", "/%C3%9Cn%C3%AFcode/%E6%97%A5%E6%9C%AC"},
        {"/safe-._~AZaz09", "/safe-._~AZaz09"},
        {"/+&=;", "/%2B%26%3D%3B"},
    };
    for (const auto& c : cases) EXPECT_EQ(bl::escapePath(c.in), c.path) << c.in;
    EXPECT_EQ(bl::bearerHeader("abc.DEF-123"), "Bearer abc.DEF-123");
    // Line breaks are dropped from the token, as one would end the header early.
    EXPECT_EQ(bl::bearerHeader("tok\r\nX-Evil: 1"), "Bearer tokX-Evil: 1");
}

}  // namespace
