/*
 * Exercises the value-or-failure type Result, the FOUNDATION_TRY and VERIFY macros, and the ISO
 * date formatter. Small helpers that halve integers call one another, so a failure raised at the
 * bottom has to travel up through the macro before a test inspects it at the top. The date cases
 * stand apart and share nothing with those helpers.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "foundation/iso_date.h"
#include "foundation/result.h"

namespace {

using foundation::Failure;
using foundation::Result;

// Where the helpers' failures start. A negative odd number fails too, since n % 2 is then -1,
// which also counts as true.
Result<int> half(int n) {
    if (n % 2) return Failure{"cannot halve " + std::to_string(n), "odd", EINVAL};
    return n / 2;
}

// Halves twice, handing on the first failure as it came.
Result<int> quarter(int n) { return half(FOUNDATION_TRY(half(n))); }

// Uses the macro as a bare statement, dropping the value, and hands a Result<int> failure on
// through a Result<void>.
Result<void> check(int n) {
    FOUNDATION_TRY(quarter(n));
    return {};
}

TEST(Result, CarriesAValueOrWhatFailedAndWhy) {
    const struct {
        int n;
        int value;            // when it succeeds
        const char* message;  // when it fails
    } cases[] = {
        {8, 2, nullptr},
        {0, 0, nullptr},
        {3, 0, "cannot halve 3: odd"},
        {6, 0, "cannot halve 3: odd"},  // the inner failure, unchanged
    };
    // 6 halves to 3 and fails in the second step, while 3 fails in the first, so both rows expect
    // a message naming 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto r = quarter(c.n);
        auto v = check(c.n);
        EXPECT_EQ(r.ok(), c.message == nullptr);
        EXPECT_EQ(v.ok(), c.message == nullptr);
        if (c.message) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.message);
            EXPECT_EQ(r.error().code, EINVAL);
            EXPECT_EQ(v.error().message(), c.message);
            EXPECT_EQ(r.valueOr(-1), -1);
            EXPECT_EQ(foundation::errorText(r), c.message);
        } else {
            // Fatal on purpose: the next line dereferences r.
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, c.value);
            EXPECT_EQ(foundation::errorText(r), "");
        }
    }
}

// The value comes out moved, so a type that cannot be copied passes through.
Result<std::unique_ptr<int>> boxedHalf(int n) { return std::make_unique<int>(FOUNDATION_TRY(half(n))); }

// For 10 the box holds 5 and the result is 6. For 7 the failure crosses from a Result of a pointer
// into a Result<int>.
Result<int> unboxed(int n) {
    std::unique_ptr<int> box = FOUNDATION_TRY(boxedHalf(n));
    return *box + 1;
}

TEST(Result, TryYieldsTheValueInsideAnExpression) {
    EXPECT_EQ(unboxed(10).valueOr(-1), 6);
    auto odd = unboxed(7);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message(), "cannot halve 7: odd");
}

void breakInvariant(int n) { VERIFY(n % 2 == 0); }

TEST(ResultDeathTest, VerifyNamesTheConditionAndWhereItStands) {
    breakInvariant(4);  // holds: returns
    // The text is a regular expression, hence the escapes. Matching the line number by digits
    // alone lets code move without breaking the test.
    EXPECT_DEATH(breakInvariant(3), "VERIFY\\(n % 2 == 0\\) failed at .*result_test\\.cpp:[0-9]+");
}

TEST(Result, AnErrnoFailureSaysItInTheSystemsWords) {
    Failure f = Failure::fromErrno("cannot read /x", ENOENT);
    EXPECT_EQ(f.code, ENOENT);
    EXPECT_EQ(f.message(), "cannot read /x: No such file or directory");
    // With an empty reason the message is the first part alone, without the colon.
    EXPECT_EQ((Failure{"only what", {}, 0}).message(), "only what");
}

TEST(ISODate, EachStyleOfOneInstant) {
    const struct {
        // Counted from 1970 in UTC; may be negative or fractional. Rounding goes down, so -0.5
        // lands on second -1, the last one of 1969.
        double seconds;
        foundation::ISODateStyle style;
        const char* text;
    } cases[] = {
        {0, foundation::ISODateStyle::Zulu, "1970-01-01T00:00:00Z"},
        {1367411400, foundation::ISODateStyle::Zulu, "2013-05-01T12:30:00Z"},
        {1367411400, foundation::ISODateStyle::MillisZulu, "2013-05-01T12:30:00.000Z"},
        {1367411400, foundation::ISODateStyle::Offset, "2013-05-01T12:30:00+00:00"},
        {1367411400, foundation::ISODateStyle::CompactOffset, "2013-05-01T12:30:00+0000"},
        {951868799.9, foundation::ISODateStyle::Zulu, "2000-02-29T23:59:59Z"},  // fractions dropped
        {-0.5, foundation::ISODateStyle::Zulu, "1969-12-31T23:59:59Z"},         // towards the past
    };
    for (const auto& c : cases) EXPECT_EQ(foundation::formatISODate(c.seconds, c.style), c.text) << c.seconds;
}

}  // namespace
