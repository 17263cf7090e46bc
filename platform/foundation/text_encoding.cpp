/*
 * Converts between UTF-8 bytes and code points, repairs malformed UTF-8, and wraps libsodium's
 * base64. The repair loop decodes one code point and appends it again, so a bad byte comes out as
 * an encoded U+FFFD. The base64 pair first runs a one-time library initialization; otherwise the
 * functions share no state.
 */
#include "foundation/text_encoding.h"

#include <sodium.h>

#include <cstdint>

namespace foundation {

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so they
    // count as malformed, like a stray continuation byte.
    int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload: for E2 82 AC, extra is 2, E2 & 0F gives 2, and the
    // two following bytes make it 0x20AC.
    char32_t v = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so E2 41 42 still delivers A and B.
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (cc & 0x3F);
    }
    // Indexed by the count of continuation bytes: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return v;
}

void appendUTF8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string wellFormedUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out.push_back(s[i++]);
            continue;
        }
        appendUTF8(out, nextCodePoint(s, i));
    }
    return out;
}

namespace {

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string base64Encode(std::string_view in) {
    sodiumReady();
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(in.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(in.data()), in.size(), kVariant);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

Result<std::string> base64Decode(std::string_view text) {
    sodiumReady();
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the call can succeed after stopping at a foreign character, so the end
    // must be compared too.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return Failure{"not base64 text", {}, EINVAL};
    out.resize(length);
    return out;
}

}  // namespace foundation
