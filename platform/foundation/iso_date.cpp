/*
 * Writes a time in seconds since 1970 as ISO-8601 text in UTC. writeISODate does the work in the
 * caller's buffer and formatISODate wraps it for a single string. Years 0 to 9999 are written
 * digit by digit; the rest go through snprintf, with gmtime_r for times outside the range of
 * civilTimeOf. Both paths must produce the same layout, with the zone text from zoneOf at the end.
 */
#include "foundation/iso_date.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/civil_time.h"

namespace foundation {

namespace {

const char* zoneOf(ISODateStyle style) {
    switch (style) {
        case ISODateStyle::Zulu:
            break;
        case ISODateStyle::MillisZulu:
            // The zeros are fixed text, as fractions are already floored away.
            return ".000Z";
        case ISODateStyle::Offset:
            return "+00:00";
        case ISODateStyle::CompactOffset:
            return "+0000";
    }
    return "Z";
}

// Years 0 to 9999, by far the most written: digits put in place.
constexpr double kFirstFourDigitSecond = -62167219200.0;  // 0000-01-01T00:00:00Z
// Exclusive bound: one second less is 9999-12-31T23:59:59.
constexpr double kPastFourDigitSecond = 253402300800.0;   // 10000-01-01T00:00:00Z

// Needs v below 100, or the first character is no digit; 7 gives "07". Answers the place after the
// two digits, so calls can be chained.
char* putTwo(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

}  // namespace

// `out` must have kISODateRoom bytes. No terminating zero is written; the returned end marks the
// length.
char* writeISODate(char* out, double unixSeconds, ISODateStyle style) {
    // Floor, not truncation: -0.5 becomes -1 and gives 1969-12-31T23:59:59.
    const double whole = std::floor(unixSeconds);
    const char* zone = zoneOf(style);
    if (whole >= kFirstFourDigitSecond && whole < kPastFourDigitSecond) {
        const CivilTime t = civilTimeOf(static_cast<std::int64_t>(whole));
        const auto year = static_cast<unsigned>(t.year);
        // The inner call runs first: 2013 is written as 20, then 13.
        char* p = putTwo(putTwo(out, year / 100), year % 100);
        *p++ = '-';
        p = putTwo(p, t.month);
        *p++ = '-';
        p = putTwo(p, t.day);
        *p++ = 'T';
        p = putTwo(p, t.hour);
        *p++ = ':';
        p = putTwo(p, t.minute);
        *p++ = ':';
        p = putTwo(p, t.second);
        const std::size_t zoneLength = std::strlen(zone);
        std::memcpy(p, zone, zoneLength);
        return p + zoneLength;
    }
    // Other years as "%04d" writes them; beyond the calendar's, the C
    // library's reading, and the epoch for what is no number of seconds.
    CivilTime t;
    // NaN fails each of these comparisons and leaves `t` at its default.
    if (whole >= static_cast<double>(kMinCivilSeconds) && whole <= static_cast<double>(kMaxCivilSeconds)) {
        t = civilTimeOf(static_cast<std::int64_t>(whole));
    } else if (std::isfinite(whole) && std::fabs(whole) < 0x1p62) {
        const std::time_t seconds = static_cast<std::time_t>(whole);
        std::tm tm{};
        // A year too large for tm_year makes gmtime_r answer null, and `t` keeps its default too.
        if (gmtime_r(&seconds, &tm))
            t = {tm.tm_year + 1900,
                 static_cast<unsigned>(tm.tm_mon + 1),
                 static_cast<unsigned>(tm.tm_mday),
                 static_cast<unsigned>(tm.tm_hour),
                 static_cast<unsigned>(tm.tm_min),
                 static_cast<unsigned>(tm.tm_sec)};
    }
    char buf[kISODateRoom];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u%s", t.year, t.month, t.day, t.hour,
                                t.minute, t.second, zone);
    // snprintf returns the length it wanted, which may exceed the buffer; the cap keeps the copy
    // inside what was written.
    const std::size_t length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof buf - 1);
    std::memcpy(out, buf, length);
    return out + length;
}

std::string formatISODate(double unixSeconds, ISODateStyle style) {
    char buf[kISODateRoom];
    return std::string(buf, writeISODate(buf, unixSeconds, style));
}

}  // namespace foundation
