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

}  // namespace brimlet
