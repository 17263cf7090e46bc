#pragma once
// The one writer of ISO-8601 times (UTC, whole seconds), in the spellings
// that readers of property lists, JSON and the cloud services expect.
#include <string>

namespace foundation {

enum class ISODateStyle {
    Zulu,           // 2013-05-01T12:30:00Z
    MillisZulu,     // 2013-05-01T12:30:00.000Z
    Offset,         // 2013-05-01T12:30:00+00:00
    CompactOffset,  // 2013-05-01T12:30:00+0000
};

// Seconds since 1970 (fractions dropped towards the past).
std::string formatISODate(double unixSeconds, ISODateStyle style = ISODateStyle::Zulu);

}  // namespace foundation
