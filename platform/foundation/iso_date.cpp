/*
 * Turns a Unix time into UTC text of a fixed layout; the style changes only the ending.
 */
#include "foundation/iso_date.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace foundation {

std::string formatISODate(double unixSeconds, ISODateStyle style) {
    // floor also rounds down before 1970: -0.5 becomes -1 and prints 1969-12-31T23:59:59Z, where a
    // bare cast would give 0, the first second of 1970.
    std::time_t t = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    const char* zone = "Z";
    switch (style) {
        case ISODateStyle::Zulu: break;
        case ISODateStyle::MillisZulu: zone = ".000Z"; break;
        case ISODateStyle::Offset: zone = "+00:00"; break;
        case ISODateStyle::CompactOffset: zone = "+0000"; break;
    }
    // Digits only, so the locale cannot change a thing.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
    return buf;
}

}  // namespace foundation
