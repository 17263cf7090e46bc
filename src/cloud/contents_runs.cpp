#include "cloud/contents_runs.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "cloud/byte_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bl {

namespace {

// Deeper than any listing: past it the reply is left to the parser's own
// depth limit, which a run alone would not reach.
constexpr std::size_t kDeepest = 512;

class Scanner {
public:
    explicit Scanner(std::string_view s) : p_(s.data()), n_(s.size()) {}

    std::size_t space(std::size_t i) const {
        while (i < n_ && (p_[i] == ' ' || p_[i] == '\n' || p_[i] == '\r' || p_[i] == '\t')) ++i;
        return i;
    }
    bool at(std::size_t i, char c) const { return i < n_ && p_[i] == c; }

    // Past the closing quote of the string opening at i; 0 when unclosed.
    // Eight bytes at a time: strings in a listing are short, too short for
    // a call per string to pay.
    std::size_t string(std::size_t i) const {
        std::size_t e = i + 1;
        for (;;) {
            while (e + 8 <= n_) {
                std::uint64_t w;
                std::memcpy(&w, p_ + e, 8);
                const std::uint64_t found = zeroBytes(w ^ (kEveryByte * '"')) | zeroBytes(w ^ (kEveryByte * '\\'));
                if (found) {
                    e += static_cast<std::size_t>(std::countr_zero(found)) / 8;
                    break;
                }
                e += 8;
            }
            while (e < n_ && p_[e] != '"' && p_[e] != '\\') ++e;
            if (e >= n_) return 0;
            if (p_[e] == '"') return e + 1;
            e += 2;  // an escape: the byte after the backslash is never the end
        }
    }

    // Past the value starting at i; 0 when none ends there.
    std::size_t value(std::size_t i) const {
        if (i >= n_) return 0;
        const char c = p_[i];
        if (c == '"') return string(i);
        if (c != '{' && c != '[') {
            std::size_t e = i;
            while (e < n_ && !delimits(p_[e])) ++e;
            return e > i ? e : 0;
        }
        return container(i);
    }

    std::string_view text(std::size_t from, std::size_t to) const { return {p_ + from, to - from}; }

private:
    // Where the scan of a container stands between blocks of bytes.
    struct Depth {
        std::size_t depth = 0;
        bool inString = false;
        bool escaped = false;  // the next byte is taken as it is
    };

    // Past the container opening at i; 0 when it does not close. Blocks of
    // 64 bytes are read through bit masks, one step for all their quotes and
    // brackets; the bytes past the last block one at a time.
    std::size_t container(std::size_t i) const {
        Depth d;
        std::size_t e = i;
#if defined(__SSE2__)
        while (e + 64 <= n_) {
            const Masks m = masks(e);
            // The bytes that a backslash before them takes as they are.
            std::uint64_t escaped = d.escaped ? 1 : 0;
            bool escapesNext = false;
            for (std::uint64_t b = m.backslash; b; b &= b - 1) {
                const auto bit = static_cast<unsigned>(std::countr_zero(b));
                if (escaped >> bit & 1) continue;
                if (bit == 63) escapesNext = true;
                else escaped |= std::uint64_t{2} << bit;
            }
            // Inside a string: from an opening quote up to its closing one.
            std::uint64_t inside = m.quote & ~escaped;
            for (unsigned k = 1; k < 64; k *= 2) inside ^= inside << k;
            if (d.inString) inside = ~inside;
            if (m.backslash & ~inside) {  // not JSON: left to the parser, as byte by byte
                const std::size_t end = bytes(e, e + 64, d);
                if (end) return end == kTooDeep ? 0 : end;
                e += 64;
                continue;
            }
            d.inString = inside >> 63;
            d.escaped = escapesNext;
            for (std::uint64_t b = (m.open | m.close) & ~inside; b; b &= b - 1) {
                const auto bit = static_cast<unsigned>(std::countr_zero(b));
                if (m.open >> bit & 1) {
                    if (++d.depth > kDeepest) return 0;
                } else if (--d.depth == 0) {
                    return e + bit + 1;
                }
            }
            e += 64;
        }
#endif
        const std::size_t end = bytes(e, n_, d);
        return end == kTooDeep ? 0 : end;
    }

    static constexpr std::size_t kTooDeep = ~std::size_t{0};

    // Bytes [from, to) of a container: past its end once it closes there,
    // kTooDeep past the deepest, 0 when it goes on.
    std::size_t bytes(std::size_t from, std::size_t to, Depth& d) const {
        for (std::size_t e = from; e < to; ++e) {
            const char c = p_[e];
            if (d.escaped) {
                d.escaped = false;
            } else if (d.inString) {
                if (c == '\\') d.escaped = true;
                else if (c == '"') d.inString = false;
            } else if (c == '"') {
                d.inString = true;
            } else if (c == '{' || c == '[') {
                if (++d.depth > kDeepest) return kTooDeep;
            } else if (c == '}' || c == ']') {
                if (--d.depth == 0) return e + 1;
            }
        }
        return 0;
    }

#if defined(__SSE2__)
    struct Masks {
        std::uint64_t quote = 0, backslash = 0, open = 0, close = 0;
    };

    // One bit per byte of the 64 from e, the first in the low bit.
    Masks masks(std::size_t e) const {
        Masks m;
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        // With 0x20 set, "[" reads as "{" and "]" as "}", and no other byte as either.
        const __m128i fold = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + e + 16 * k));
            const __m128i folded = _mm_or_si128(v, fold);
            auto bits = [&](__m128i eq) {
                return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(eq))) << (16 * k);
            };
            m.quote |= bits(_mm_cmpeq_epi8(v, quote));
            m.backslash |= bits(_mm_cmpeq_epi8(v, backslash));
            m.open |= bits(_mm_cmpeq_epi8(folded, open));
            m.close |= bits(_mm_cmpeq_epi8(folded, close));
        }
        return m;
    }
#endif

private:
    static bool delimits(char c) {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '"' ||
               c == '{' || c == '[';
    }
    const char* p_;
    std::size_t n_;
};

// The elements of the array opening at `open`, into `runs`; false when it
// is not one.
bool readArray(const Scanner& s, std::size_t open, std::size_t runBytes, ContentsRuns& runs) {
    runs.open = open;
    std::size_t i = s.space(open + 1), runStart = open + 1;
    if (s.at(i, ']')) {
        runs.close = i;
        return true;
    }
    for (;;) {
        if (!(i = s.value(i))) return false;
        ++runs.elements;
        i = s.space(i);
        if (s.at(i, ']')) {
            runs.close = i;
            return true;
        }
        if (!s.at(i, ',')) return false;
        if (i - runStart >= runBytes) {
            runs.cuts.push_back(i);
            runStart = i + 1;
        }
        i = s.space(i + 1);
    }
}

}  // namespace

std::optional<ContentsRuns> contentsRuns(std::string_view body, std::string_view key, std::size_t runBytes) {
    const Scanner s(body);
    std::size_t i = s.space(0);
    if (!s.at(i, '{')) return std::nullopt;
    ContentsRuns runs;
    bool found = false;
    i = s.space(i + 1);
    if (s.at(i, '}')) return std::nullopt;
    for (;;) {
        if (!s.at(i, '"')) return std::nullopt;
        const std::size_t keyEnd = s.string(i);
        if (!keyEnd) return std::nullopt;
        const std::string_view k = s.text(i + 1, keyEnd - 1);
        if (k.find('\\') != std::string_view::npos) return std::nullopt;
        i = s.space(keyEnd);
        if (!s.at(i, ':')) return std::nullopt;
        i = s.space(i + 1);
        if (k == key) {
            if (found || !s.at(i, '[') || !readArray(s, i, runBytes, runs)) return std::nullopt;
            found = true;
            i = runs.close + 1;
        } else if (!(i = s.value(i))) {
            return std::nullopt;
        }
        i = s.space(i);
        if (s.at(i, '}')) break;
        if (!s.at(i, ',')) return std::nullopt;
        i = s.space(i + 1);
    }
    if (!found) return std::nullopt;
    return runs;
}

}  // namespace bl
