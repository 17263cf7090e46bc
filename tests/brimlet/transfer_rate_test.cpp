// The speed limit as a person types it for `cloud speed` and `--cloud-speed`.
#include <gtest/gtest.h>

#include "brimlet/transfer_rate.h"

namespace {

// Suffixes scale by powers of 1024, so 1.5M is 1.5 × 1,048,576 = 1,572,864, written as 3 << 19 to
// keep the table in whole numbers. The word off gives 0.
TEST(TransferRate, ReadsBytesPerSecondInPowersOf1024) {
    const struct {
        const char* text;
        std::uint64_t bytes;
    } cases[] = {
        {"1048576", 1048576}, {"1", 1},          {"500k", 500 * 1024}, {"500K", 500 * 1024}, {"2M", 2 << 20},
        {"2m", 2 << 20},      {"1.5M", 3 << 19}, {"1G", 1ull << 30},   {"0.5k", 512},        {"off", 0},
    };
    for (const auto& c : cases) {
        auto rate = brimlet::parseTransferRate(c.text);
        // A refused text must end the test here, because the next line dereferences the result.
        ASSERT_TRUE(rate) << c.text << ": " << rate.error().message();
        EXPECT_EQ(*rate, c.bytes) << c.text;
    }
}

// Zero is refused as a number since 0 is what off yields. 99999999999G is about 1.07e20, beyond
// the 1.8e19 a 64-bit count can hold.
TEST(TransferRate, RefusesWhatIsNotARateSayingWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "as a number"},         {"fast", "as a number"}, {"2MB", "as a number"},     {"-1M", "as a number"},
        {"1e6", "as a number"},      {"inf", "as a number"},  {"1.2.3", "as a number"},   {"M", "as a number"},
        {" 2M", "as a number"},      {"OFF", "as a number"},  {"0", "at least one byte"}, {"0.1", "at least one byte"},
        {"99999999999G", "at most"},
    };
    for (const auto& c : cases) {
        auto rate = brimlet::parseTransferRate(c.text);
        ASSERT_FALSE(rate) << c.text;
        // The message must quote the text exactly as typed, including the empty one and the
        // leading space.
        EXPECT_NE(rate.error().message().find("the speed '" + std::string(c.text) + "' is refused"), std::string::npos)
            << rate.error().message();
        EXPECT_NE(rate.error().message().find(c.why), std::string::npos) << c.text << ": " << rate.error().message();
    }
}

}  // namespace
