#pragma once
// The one writer of ISO-8601 times (UTC, whole seconds), in the spellings
// that readers of property lists, JSON and the cloud services expect.
#include <cstddef>
#include <string>

namespace foundation {

enum class ISODateStyle {
    Zulu,           // 2013-05-01T12:30:00Z
    MillisZulu,     // 2013-05-01T12:30:00.000Z
    Offset,         // 2013-05-01T12:30:00+00:00
    CompactOffset,  // 2013-05-01T12:30:00+0000
};

// Seconds since 1970 (fractions dropped towards the past). A year beyond
// four digits is written as the C library writes it ("10000", "-001").
std::string formatISODate(double unixSeconds, ISODateStyle style = ISODateStyle::Zulu);

// The most bytes writeISODate writes.
constexpr std::size_t kISODateRoom = 48;
// Writes the same at `out` and answers its end, for writers of many times.
char* writeISODate(char* out, double unixSeconds, ISODateStyle style = ISODateStyle::Zulu);

}  // namespace foundation
