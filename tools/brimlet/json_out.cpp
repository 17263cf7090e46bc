#include "brimlet/json_out.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <simdjson.h>

#include "cloud/byte_words.h"

#include "foundation/json.h"

namespace brimlet {

namespace {

// The high bit of some byte of `w` when one of its eight bytes is a control
// character; zero when none is.
std::uint64_t controlBytes(std::uint64_t w) { return ~bl::bytesAbove(w, 0x1F) & bl::kHighBits; }

// The same for a quote or a backslash.
std::uint64_t quotedBytes(std::uint64_t w) {
    return bl::zeroBytes(w ^ (bl::kEveryByte * '"')) | bl::zeroBytes(w ^ (bl::kEveryByte * '\\'));
}

}  // namespace

char* writePlainJsonText(char* out, std::string_view s) {
    // Texts without control characters go out as they are once their UTF-8
    // is sound, a quote or backslash escaped (revisions are often quoted).
    // Eight bytes are looked at and copied at once: most texts are names
    // and addresses of a few dozen bytes.
    std::uint64_t control = 0, quoted = 0, high = 0;
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        std::memcpy(out + i, &w, 8);
        control |= controlBytes(w);
        quoted |= quotedBytes(w);
        high |= w & bl::kHighBits;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        out[i] = s[i];
        control |= c < 0x20;
        quoted |= c == '"' || c == '\\';
        high |= c & 0x80;
    }
    if (control || (high && !simdjson::validate_utf8(s.data(), n))) return nullptr;
    if (!quoted) return out + n;
    for (char c : s) {
        if (c == '"' || c == '\\') *out++ = '\\';
        *out++ = c;
    }
    return out;
}

void appendJsonString(std::string& out, std::string_view s) {
    // The rest are left to the general writer, which also mends UTF-8.
    const std::size_t at = out.size();
    out.resize(at + 2 + plainJsonRoom(s.size()));
    out[at] = '"';
    char* end = writePlainJsonText(out.data() + at + 1, s);
    if (!end) {
        out.resize(at);
        out += foundation::toJSON(objc::Value(s));
        return;
    }
    *end++ = '"';
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string jsonString(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    appendJsonString(out, s);
    return out;
}

namespace {

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

char* writeIsoTime(char* out, double unixSeconds) {
    double f = std::floor(unixSeconds);
    // Beyond what a year of four digits can show, as the C library would.
    if (!(f > -62167219200.0 && f < 253402300800.0)) {
        std::time_t t = static_cast<std::time_t>(f);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[kIsoTimeRoom];
        const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        const std::size_t length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof buf - 1);
        std::memcpy(out, buf, length);
        return out + length;
    }
    const auto t = static_cast<std::int64_t>(f);
    std::int64_t days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char* buf = out;
    const auto put2 = [&](int at, unsigned v) {
        buf[at] = static_cast<char>('0' + v / 10);
        buf[at + 1] = static_cast<char>('0' + v % 10);
    };
    const auto year = static_cast<unsigned>(y);
    put2(0, year / 100);
    put2(2, year % 100);
    buf[4] = '-';
    put2(5, m);
    buf[7] = '-';
    put2(8, d);
    buf[10] = 'T';
    put2(11, static_cast<unsigned>(secs / 3600));
    buf[13] = ':';
    put2(14, static_cast<unsigned>(secs / 60 % 60));
    buf[16] = ':';
    put2(17, static_cast<unsigned>(secs % 60));
    buf[19] = 'Z';
    return out + 20;
}

void appendIsoTime(std::string& out, double unixSeconds) {
    char buf[kIsoTimeRoom];
    out.append(buf, writeIsoTime(buf, unixSeconds));
}

std::string isoTime(double unixSeconds) {
    std::string out;
    appendIsoTime(out, unixSeconds);
    return out;
}

}  // namespace brimlet
