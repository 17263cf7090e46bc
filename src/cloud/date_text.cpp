/*
 * Turns date text into seconds since 1970 under a strptime-style format. A DateTextReader compares
 * its format once with two known ones and keeps the resulting shape; read tries the fixed-place
 * reader of that shape first and falls back to readGeneral, which walks the format while a Reader
 * moves through the text. The parts land in a Fields, and a time zone found in the text decides
 * between plain calendar arithmetic and mktime's local time. Formats with a conversion that
 * readFields does not handle go to strptime.
 */
#include "cloud/date_text.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/civil_time.h"

namespace bl {

namespace {

// Kept in lower case because the comparisons fold only the text's letters. The order matters too:
// index plus one is the month number.
constexpr const char* kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};
constexpr const char* kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// The defaults stand for parts that the format does not name, so a format of only "%H:%M" gives a
// time on 1 January 1900.
struct Fields {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool hasZone = false;
    long zoneSeconds = 0;  // east of UTC
};

// Two digits at `p` as a number, or -1 when either is not a digit.
inline int digitPair(const char* p) {
    // The subtraction is unsigned, so a character below '0' wraps to a huge value and the single
    // test against 10 rejects both sides of the digit range.
    const unsigned tens = static_cast<unsigned char>(p[0]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(p[1]) - unsigned{'0'};
    return tens < 10 && ones < 10 ? static_cast<int>(tens * 10 + ones) : -1;
}

// The zone at the start of `s`: "Z", or a sign, two hour digits and
// optionally (":")two minute digits. Gives the bytes it takes, 0 for none.
std::size_t zoneAt(std::string_view s, long& out) {
    if (s.empty()) return 0;
    const char sign = s[0];
    if (sign == 'Z' || sign == 'z') {
        out = 0;
        return 1;
    }
    // Three bytes are the least a signed zone needs, and they keep the digit pair at places 1 and
    // 2 inside the view.
    if ((sign != '+' && sign != '-') || s.size() < 3) return 0;
    const int hh = digitPair(s.data() + 1);
    if (hh < 0) return 0;
    std::size_t used = 3;
    if (used < s.size() && s[used] == ':') ++used;
    // Minutes are optional: "+05:30" takes 6 bytes and gives 19800, "-0800" takes 5 and gives
    // -28800, "+05" takes 3 and counts zero minutes.
    int mm = used + 2 <= s.size() ? digitPair(s.data() + used) : -1;
    if (mm < 0) mm = 0;
    else used += 2;
    // UTC+14 is the furthest offset in use. A refusal leaves `out` as the caller set it.
    if (hh > 14 || mm > 59) return 0;
    out = (sign == '-' ? -1 : 1) * (hh * 3600L + mm * 60L);
    return used;
}

// A position moving through text that it does not own. number, name and zone move it only when
// they succeed. It must not pass the end, since rest() would then throw; callers therefore skip()
// only after peek() has matched a character.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool atEnd() const { return i_ >= s_.size(); }
    // The NUL given at the end equals no character of a format, because the walk over the format
    // stops at its own NUL.
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    void skip() { ++i_; }
    std::string_view rest() const { return s_.substr(i_); }
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
    }
    // Takes as many digits as there are up to the limit, so "5" and "05" both read as 5, and
    // "20130205" splits into 2013, 02 and 05 with limits 4, 2 and 2. No sign is accepted, so
    // results are never negative.
    bool number(int maxDigits, int& out) {
        int v = 0, n = 0;
        while (n < maxDigits && !atEnd() && peek() >= '0' && peek() <= '9') {
            v = v * 10 + (peek() - '0');
            ++i_;
            ++n;
        }
        if (n == 0) return false;
        out = v;
        return true;
    }
    // An English name or its three-letter abbreviation, case ignored.
    bool name(const char* const* names, int count, int& out) {
        for (int k = 0; k < count; ++k) {
            std::size_t full = std::strlen(names[k]);
            // The full name is tried before the short one, or "March" would match as "mar" and
            // leave "ch" to spoil the next part of the format.
            for (std::size_t len : {full, std::size_t{3}}) {
                if (i_ + len > s_.size()) continue;
                bool same = true;
                for (std::size_t j = 0; j < len && same; ++j) {
                    char c = s_[i_ + j];
                    // Folds ASCII letters by hand, so the process's locale has no say in the
                    // match.
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                    same = c == names[k][j];
                }
                if (same) {
                    i_ += len;
                    out = k;
                    return true;
                }
            }
        }
        return false;
    }
    bool zone(long& out) {
        const std::size_t used = zoneAt(rest(), out);
        i_ += used;
        return used > 0;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// No is final, while Unsupported sends the text to strptime.
enum class Match { Yes, No, Unsupported };

// Second 60 admits a leap second. Hour, minute and second have no lower bound here: number()
// cannot give a negative, and the fixed-place readers test for -1 before they call this. The day
// is held to 31 whatever the month.
bool inRange(const Fields& f) {
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour <= 23 && f.minute <= 59 &&
           f.second <= 60;
}

// Succeeds once the format is used up, even if text remains, and leaves `r` at the first unread
// byte so that secondsOf can look for a fraction or zone there. A mismatch ahead of an unknown
// conversion gives No, since the walk stops at the first obstacle. On failure `f` may be partly
// filled.
Match readFields(const char* format, Fields& f, Reader& r) {
    for (const char* p = format; *p; ++p) {
        char c = *p;
        // White space in the format matches any run of it in the text, including none.
        if (c == ' ' || c == '\t' || c == '\n') {
            r.skipSpace();
            continue;
        }
        if (c != '%') {
            if (r.peek() != c || r.atEnd()) return Match::No;
            r.skip();
            continue;
        }
        if (!p[1]) return Match::No;
        char d = *++p;
        if (d == 'E' || d == 'O') {  // alternative forms read as the plain ones
            if (!p[1]) return Match::No;
            d = *++p;
        }
        int v = 0;
        switch (d) {
            case '%':
                if (r.peek() != '%') return Match::No;
                r.skip();
                break;
            case 'Y':
                r.skipSpace();
                if (!r.number(4, f.year)) return Match::No;
                break;
            case 'y':
                r.skipSpace();
                if (!r.number(2, v)) return Match::No;
                // Two-digit years follow the POSIX split: 68 becomes 2068 and 69 becomes 1969.
                f.year = v < 69 ? 2000 + v : 1900 + v;
                break;
            case 'm':
                r.skipSpace();
                if (!r.number(2, f.month)) return Match::No;
                break;
            case 'd':
            case 'e':
                r.skipSpace();
                if (!r.number(2, f.day)) return Match::No;
                break;
            case 'H':
                r.skipSpace();
                if (!r.number(2, f.hour)) return Match::No;
                break;
            case 'M':
                r.skipSpace();
                if (!r.number(2, f.minute)) return Match::No;
                break;
            case 'S':
                r.skipSpace();
                if (!r.number(2, f.second)) return Match::No;
                break;
            case 'T':
                r.skipSpace();
                if (!r.number(2, f.hour) || r.peek() != ':') return Match::No;
                r.skip();
                if (!r.number(2, f.minute) || r.peek() != ':') return Match::No;
                r.skip();
                if (!r.number(2, f.second)) return Match::No;
                break;
            case 'a':
            case 'A':
                r.skipSpace();
                // The index is dropped: a day name must be there, but it is not compared with the
                // date.
                if (!r.name(kDays, 7, v)) return Match::No;
                break;
            case 'b':
            case 'B':
            case 'h':
                r.skipSpace();
                if (!r.name(kMonths, 12, v)) return Match::No;
                f.month = v + 1;
                break;
            case 'z':
                r.skipSpace();
                if (!r.zone(f.zoneSeconds)) return Match::No;
                // Tells a zone of zero from no zone at all, which would mean local time.
                f.hasZone = true;
                break;
            default:
                return Match::Unsupported;
        }
    }
    // Checked only after the whole format has been read, so parts left at their defaults pass as
    // well.
    if (!inRange(f)) return Match::No;
    return Match::Yes;
}

[[gnu::noinline]] double localSeconds(const Fields& f) {
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so February 2013 becomes 113 and 1.
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // A negative value makes mktime work out whether daylight saving applies on that date; zero
    // would claim standard time and put summer times off by the shift.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

double utcSeconds(const Fields& f, long zoneSeconds) {
    const std::int64_t days = foundation::daysFromCivil(f.year, static_cast<unsigned>(f.month),
                                                        static_cast<unsigned>(f.day));
    // The offset is east of UTC, so it is subtracted: 10:12:46 at -08:00 has -28800 taken away,
    // which gives 18:12:46 UTC. The 64-bit day count keeps the product from overflowing.
    return static_cast<double>(days * 86400 + f.hour * 3600 + f.minute * 60 + f.second - zoneSeconds);
}

// Seconds since 1970 of the fields read. Without a zone among them, one
// may follow in `rest` ("...T10:12:46-08:00", "...Z"), possibly after a
// fraction of seconds.
double secondsOf(const Fields& f, std::string_view rest) {
    // A zone read by %z wins, and whatever follows it is not looked at.
    if (f.hasZone) return utcSeconds(f, f.zoneSeconds);
    std::size_t i = 0;
    // Steps over the fraction to reach the zone: in ".123Z" the index stops at 4, where the Z is.
    // The fraction itself adds nothing to the result.
    if (!rest.empty() && (rest[0] == '.' || rest[0] == ',')) {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    }
    long zone = 0;
    return zoneAt(rest.substr(i), zone) ? utcSeconds(f, zone) : localSeconds(f);
}

// Four digits at `p` as a number, or -1.
inline int digitQuad(const char* p) {
    const int high = digitPair(p), low = digitPair(p + 2);
    // -1 has all its bits set, so the OR is negative as soon as either half failed.
    return (high | low) < 0 ? -1 : high * 100 + low;
}

// The form most services write ("2013-02-05T10:12:46"), read at fixed
// places; false when the text has another shape, for the general reading.
bool readISOFields(std::string_view t, Fields& f) {
    // The length test comes first because the indexes after it, and the digit pairs up to place
    // 18, rely on it.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
    const char* p = t.data();
    f.year = digitQuad(p);
    f.month = digitPair(p + 5);
    f.day = digitPair(p + 8);
    f.hour = digitPair(p + 11);
    f.minute = digitPair(p + 14);
    f.second = digitPair(p + 17);
    // One sign test covers all six parts. On failure `f` can hold -1 values, which is why the
    // general reading starts with its own Fields.
    return (f.year | f.month | f.day | f.hour | f.minute | f.second) >= 0 && inRange(f);
}

// Has to describe exactly the places that readISOFields reads. The constructor compares spelling,
// so the equivalent "%Y-%m-%dT%T" takes the general path.
constexpr const char* kISOFormat = "%Y-%m-%dT%H:%M:%S";

// Which of `names` a three-letter text abbreviates, case ignored; -1 for
// none.
int abbreviation(std::string_view three, const char* const* names, int count) {
    // `three` must hold at least three characters; both calls cut it from text whose length has
    // been checked.
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        char c = three[static_cast<std::size_t>(i)];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Three letters are enough, as no two months and no two days share them.
    for (int k = 0; k < count; ++k)
        if (names[k][0] == lower[0] && names[k][1] == lower[1] && names[k][2] == lower[2]) return k;
    return -1;
}

// The form of mail headers ("Tue, 05 Feb 2013 10:12:46 +0000"), read at
// fixed places up to the zone; false for any other shape.
bool readMailFields(std::string_view t, Fields& f) {
    // The zone starts at place 26, so 27 bytes leave at least one for it. A one-digit day without
    // padding moves the separators and fails here, which leaves the text to the general reading.
    if (t.size() < 27 || t[3] != ',' || t[4] != ' ' || t[7] != ' ' || t[11] != ' ' || t[16] != ' ' || t[19] != ':' ||
        t[22] != ':' || t[25] != ' ')
        return false;
    int month = abbreviation(t.substr(8, 3), kMonths, 12);
    if (abbreviation(t.substr(0, 3), kDays, 7) < 0 || month < 0) return false;
    const char* p = t.data();
    f.month = month + 1;
    f.year = digitQuad(p + 12);
    f.day = digitPair(p + 5);
    f.hour = digitPair(p + 17);
    f.minute = digitPair(p + 20);
    f.second = digitPair(p + 23);
    // The month is missing from the sign test because a failed lookup has already returned.
    return (f.year | f.day | f.hour | f.minute | f.second) >= 0 && inRange(f);
}

constexpr const char* kMailFormat = "%a, %d %b %Y %H:%M:%S %z";

}  // namespace

// Keeps the pointer and not a copy, so the format must outlive the reader. A null format is tested
// before strcmp could touch it, and read() then gives nothing.
DateTextReader::DateTextReader(const char* format)
    : format_(format),
      shape_(!format                                 ? Shape::General
             : std::strcmp(format, kISOFormat) == 0  ? Shape::ISO
             : std::strcmp(format, kMailFormat) == 0 ? Shape::Mail
                                                     : Shape::General) {}

std::optional<double> DateTextReader::read(std::string_view text) const {
    if (!format_) return std::nullopt;
    Fields f;
    // Place 19 is the first byte after the seconds, where a fraction or a zone may stand.
    if (shape_ == Shape::ISO && readISOFields(text, f)) return secondsOf(f, text.substr(19));
    if (shape_ == Shape::Mail && readMailFields(text, f)) {
        long zone = 0;
        // This format asks for a zone with %z, so a text without one is a mismatch and is not
        // taken as local time.
        if (!zoneAt(text.substr(26), zone)) return std::nullopt;
        return utcSeconds(f, zone);
    }
    return readGeneral(text);
}

std::optional<double> DateTextReader::readGeneral(std::string_view text) const {
    const char* format = format_;
    Fields f;
    Reader r(text);
    Match m = readFields(format, f, r);
    if (m == Match::Unsupported) {
        // A conversion this reader does not know: the C library's reading,
        // taken as local time.
        std::string copy(text);
        std::tm tm{};
        // strptime wants a terminated string, which a view does not promise, hence the copy. Its
        // result is tested only for null, so text beyond the format is accepted here too.
        if (!::strptime(copy.c_str(), format, &tm)) return std::nullopt;
        tm.tm_isdst = -1;
        return static_cast<double>(std::mktime(&tm));
    }
    if (m == Match::No) return std::nullopt;
    return secondsOf(f, r.rest());
}

std::optional<double> parseDateText(std::string_view text, const char* format) {
    return DateTextReader(format).read(text);
}

}  // namespace bl
