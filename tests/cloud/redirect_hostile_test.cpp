// The address a sign-in page redirects to is chosen by the page: endless
// parameters, an enormous code or address read as a redirect without a
// usable code, or as no redirect, and never crash.
#include <gtest/gtest.h>

#include <string>

#include "cloud/web_controller.h"
#include "foundation/url.h"
#include "json/hostile_texts.h"

namespace {

using hostile::repeat;

TEST(HostileRedirects, HugeOrCrowdedAddressesGiveNoCode) {
    const std::string cb = "https://localhost/cb";
    struct Case {
        const char* what;
        std::string address;
        bool isRedirect;
        bool hasCode;
    } cases[] = {
        {"ordinary", cb + "?code=abc&state=s", true, true},
        {"a million empty parameters", cb + "?" + repeat("&", 1000000) + "code=abc", true, false},
        {"a million parameters", cb + "?" + repeat("a=1&", 1000000) + "code=abc", false, false},
        {"a code at the bound", cb + "?code=" + std::string(bl::kMaxRedirectLength - cb.size() - 6, 'c'), true, true},
        {"a code past the bound", cb + "?code=" + std::string(bl::kMaxRedirectLength, 'c'), true, false},
        {"a 100 MB address", cb + "?code=" + std::string(100u << 20, 'c'), false, false},
        {"a 100 MB other address", "https://elsewhere/" + std::string(100u << 20, 'p'), false, false},
    };
    for (const auto& c : cases) {
        bl::RedirectParameters r = bl::readRedirect(c.address, cb);
        EXPECT_EQ(r.isRedirect, c.isRedirect) << c.what;
        EXPECT_EQ(r.hasCode, c.hasCode) << c.what;
        if (!c.hasCode) {
            EXPECT_EQ(r.code, "") << c.what;
        }
    }
}

TEST(HostileURLs, TextsPastTheBoundAreNoURLs) {
    const std::string base = "https://h/";
    EXPECT_TRUE(foundation::NSURL::URLWithString(base + std::string(foundation::kMaxURLLength - base.size(), 'a')));
    EXPECT_FALSE(foundation::NSURL::URLWithString(base + std::string(foundation::kMaxURLLength, 'a')));
    EXPECT_FALSE(foundation::NSURL::URLWithString(base + std::string(100u << 20, 'a')));
    // Deep paths and long queries within the bound read whole.
    auto deep = foundation::NSURL::URLWithString(base + repeat("a/", 500000) + "?" + repeat("k=v&", 100000));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->lastPathComponent(), "a");
    EXPECT_EQ(deep->query().size(), 400000u);
}

}  // namespace
