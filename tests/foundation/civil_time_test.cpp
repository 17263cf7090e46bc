/*
 * Checks the conversion between Unix seconds and calendar fields, and the ISO date text written
 * from seconds, against the C library. The helpers wrap gmtime_r and timegm so that both sides
 * speak CivilTime, and text() turns a CivilTime into a string that can be compared and printed.
 * The CivilTime tests take instants through both directions, from a table, from a sweep over nine
 * centuries and from the ends of the range. The last test compares the formatted dates with a
 * string built from the library's fields.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/civil_time.h"
#include "foundation/iso_date.h"

namespace {

using foundation::CivilTime;

// The C library's reading of the same instant.
CivilTime libraryTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The ASSERT macros cannot be used in a function that returns a value, so a failed call is
    // recorded here and the function goes on.
    EXPECT_NE(gmtime_r(&t, &tm), nullptr) << seconds;
    return {tm.tm_year + 1900,
            static_cast<unsigned>(tm.tm_mon + 1),
            static_cast<unsigned>(tm.tm_mday),
            static_cast<unsigned>(tm.tm_hour),
            static_cast<unsigned>(tm.tm_min),
            static_cast<unsigned>(tm.tm_sec)};
}

// The inverse of libraryTime. timegm reads the fields as UTC and carries those out of range into
// the next, so a February 31st is accepted and counted as a day in March.
std::int64_t librarySeconds(const CivilTime& c) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = static_cast<int>(c.month) - 1;
    tm.tm_mday = static_cast<int>(c.day);
    tm.tm_hour = static_cast<int>(c.hour);
    tm.tm_min = static_cast<int>(c.minute);
    tm.tm_sec = static_cast<int>(c.second);
    return static_cast<std::int64_t>(timegm(&tm));
}

std::string text(const CivilTime& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02u-%02u %02u:%02u:%02u", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

TEST(CivilTime, NamedDatesAgreeWithTheCLibrary) {
    const struct {
        CivilTime time;
        std::int64_t seconds;
    } cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{1969, 1, 1, 0, 0, 0}, -31536000},
        {{1900, 2, 28, 12, 0, 0}, -2203934400},  // 1900 is not a leap year: March follows
        {{1900, 3, 1, 0, 0, 0}, -2203891200},
        {{2000, 2, 29, 23, 59, 59}, 951868799},  // 2000 is
        {{2004, 2, 29, 0, 0, 0}, 1078012800},
        {{2038, 1, 19, 3, 14, 7}, 2147483647},  // the last second of a 32-bit count
        {{2038, 1, 19, 3, 14, 8}, 2147483648},
        {{2100, 3, 1, 0, 0, 0}, 4107542400},  // 2100 is not
        {{2400, 2, 29, 0, 0, 0}, 13574563200},
        {{1601, 1, 1, 0, 0, 0}, -11644473600},
        {{0, 3, 1, 0, 0, 0}, -62162035200},
        {{-1, 12, 31, 23, 59, 59}, -62167219201},
        {{9999, 12, 31, 23, 59, 59}, 253402300799},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.time));
        EXPECT_EQ(foundation::unixSecondsOf(c.time), c.seconds);
        // Holding the library to the same table separates a mistyped row, which fails here too,
        // from a fault in the conversion.
        EXPECT_EQ(librarySeconds(c.time), c.seconds);
        EXPECT_EQ(text(foundation::civilTimeOf(c.seconds)), text(c.time));
        EXPECT_EQ(text(libraryTime(c.seconds)), text(c.time));
    }
}

// Every day from 1600 to 2500, each at another time of day, both ways.
TEST(CivilTime, EveryDayOfNineCenturiesAgreesWithGmtimeAndTimegm) {
    const std::int64_t first = librarySeconds({1600, 1, 1, 0, 0, 0});
    const std::int64_t last = librarySeconds({2500, 12, 31, 0, 0, 0});
    int mismatches = 0;
    // Stops after five mismatches, since one wrong rule could otherwise report hundreds of
    // thousands of days.
    for (std::int64_t day = first, n = 0; day <= last && mismatches < 5; day += 86400, ++n) {
        // 7919 shares no factor with 86400, so the time of day repeats only after 86400 days. Day
        // 0 is read at 00:00:00, day 1 at 02:11:59, and day 11 wraps round to 00:11:49.
        const std::int64_t at = day + (n * 7919) % 86400;
        const CivilTime mine = foundation::civilTimeOf(at), theirs = libraryTime(at);
        if (text(mine) != text(theirs) || foundation::unixSecondsOf(mine) != at) {
            ADD_FAILURE() << at << ": " << text(mine) << " against " << text(theirs);
            ++mismatches;
        }
    }
}

TEST(CivilTime, TheCalendarsEndsAndADayPastItsMonth) {
    for (std::int64_t s : {foundation::kMinCivilSeconds, foundation::kMaxCivilSeconds, -(std::int64_t{1} << 39)}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(text(foundation::civilTimeOf(s)), text(libraryTime(s)));
        EXPECT_EQ(foundation::unixSecondsOf(foundation::civilTimeOf(s)), s);
    }
    EXPECT_EQ(foundation::civilTimeOf(foundation::kMinCivilSeconds).year, -32767);
    EXPECT_EQ(text(foundation::civilTimeOf(foundation::kMaxCivilSeconds)), "32767-12-31 23:59:59");
    // February 31st is March 3rd (2013) or 2nd (2012), as timegm counts.
    for (int year : {2012, 2013, 1969}) {
        SCOPED_TRACE(year);
        // An overlong day must simply count on from the first of the month. 1969 puts the same sum
        // before the epoch, where the day number is negative.
        EXPECT_EQ(foundation::daysFromCivil(year, 2, 31) * 86400, librarySeconds({year, 2, 31, 0, 0, 0}));
    }
}

TEST(ISODate, WritesWhatStrftimeWritesForAnyYear) {
    const double seconds[] = {
        0,     -1,  951868799.5, 2147483648, -62167219200, -62167219201, 253402300799, 253402300800, 4102444800e1,
        -1e12, 1e15};
    for (double s : seconds) {
        SCOPED_TRACE(s);
        // Rounds down, not towards zero: 951868799.5 belongs to second 951868799, and a fraction
        // before 1970 would belong to the earlier second.
        const CivilTime c = libraryTime(static_cast<std::int64_t>(std::floor(s)));
        char expected[64];
        std::snprintf(expected, sizeof expected, "%04d-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour,
                      c.minute, c.second);
        EXPECT_EQ(foundation::formatISODate(s), expected);
        char buf[foundation::kISODateRoom];
        // writeISODate fills buf and returns the length, and both happen before the string
        // constructor reads buf. The compact style differs from the expected text only in its end,
        // so the Z is cut off and +0000 put in its place.
        EXPECT_EQ(std::string(buf, foundation::writeISODate(buf, s, foundation::ISODateStyle::CompactOffset)),
                  std::string(expected, std::strlen(expected) - 1) + "+0000");
    }
}

}  // namespace
