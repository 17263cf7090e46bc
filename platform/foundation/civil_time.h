#pragma once
// Calendar dates in UTC on <chrono>'s proleptic Gregorian calendar: the one
// place where seconds since 1970 become a date and a date becomes seconds.
// Inline, as listings turn every entry's time into text.
#include <chrono>
#include <cstdint>

namespace foundation {

struct CivilTime {
    int year = 1970;              // year 0 is 1 BC, as the C library counts
    unsigned month = 1, day = 1;  // from 1
    unsigned hour = 0, minute = 0, second = 0;
};

// The seconds whose dates the calendar types hold: years -32767 to 32767.
inline constexpr std::int64_t kMinCivilSeconds =
    std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year::min() / std::chrono::January / 1))
        .time_since_epoch()
        .count();
inline constexpr std::int64_t kMaxCivilSeconds =
    std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year::max() / std::chrono::December / 31))
        .time_since_epoch()
        .count() +
    86399;

// Days from 1970-01-01 to a date of a valid month; a day past the month's
// end counts on into the next, as timegm's does.
constexpr std::int64_t daysFromCivil(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const sys_days first(std::chrono::year(year) / std::chrono::month(month) / 1);
    return first.time_since_epoch().count() + static_cast<std::int64_t>(day) - 1;
}

// Seconds since 1970 of a UTC time.
constexpr std::int64_t unixSecondsOf(const CivilTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The UTC time of whole seconds since 1970, between kMinCivilSeconds and
// kMaxCivilSeconds.
constexpr CivilTime civilTimeOf(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds at{seconds(unixSeconds)};
    const sys_days date = floor<days>(at);
    const year_month_day ymd(date);
    const hh_mm_ss<seconds> time(at - date);
    return {static_cast<int>(ymd.year()),
            static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day()),
            static_cast<unsigned>(time.hours().count()),
            static_cast<unsigned>(time.minutes().count()),
            static_cast<unsigned>(time.seconds().count())};
}

}  // namespace foundation
