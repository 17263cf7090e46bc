#include "cloud/name_keys.h"

#include "cloud/byte_words.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

namespace bl {

namespace {

// Byte values of the collator's keys: level separator, the common
// secondary weight, and the byte that stands for one common weight
// followed by a higher one.
constexpr std::uint8_t kLevelSeparator = 0x01;
constexpr std::uint8_t kCommonSecondary = 0x05;
constexpr std::uint8_t kCommonBeforeHigher = 0x45;
constexpr std::size_t kLongestDigitRun = 200;

inline bool isDigit(unsigned c) { return c - '0' < 10u; }

// The bytes of a text of eight bytes or more from `i` on, the first in the
// low byte (on a little-endian machine), zero past the end.
inline std::uint64_t wordAt(const unsigned char* s, std::size_t n, std::size_t i) {
    std::uint64_t w;
    if (i + 8 <= n) {
        std::memcpy(&w, s + i, sizeof w);
        return w;
    }
    std::memcpy(&w, s + n - 8, sizeof w);
    return w >> (8 * (i + 8 - n));
}

struct SetCloser {
    void operator()(USet* s) const { uset_close(s); }
};

// Code points that appear after the first one in any of the collator's
// contractions or prefix contexts that start inside the table. A name
// holding one of them may need the collator's context handling, so it is
// never weighed from the table; the first character of a contraction alone
// weighs as itself.
std::vector<bool> contractionFollowers(const UCollator* c, bool& complete) {
    std::vector<bool> inside(NameKeyTable::kLimit);
    complete = false;
    std::unique_ptr<USet, SetCloser> contractions(uset_openEmpty());
    UErrorCode status = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(c, contractions.get(), nullptr, true, &status);
    if (U_FAILURE(status)) return inside;
    const int32_t count = uset_getItemCount(contractions.get());
    for (int32_t i = 0; i < count; ++i) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        int32_t length = uset_getItem(contractions.get(), i, &start, &end, text, 64, &status);
        if (U_FAILURE(status)) return inside;
        if (length == 0) {  // a range of single code points: keep them out too
            for (UChar32 cp = start; cp <= end && cp < static_cast<UChar32>(NameKeyTable::kLimit); ++cp)
                inside[static_cast<std::size_t>(cp)] = true;
            continue;
        }
        int32_t at = 0;
        UChar32 cp = 0;
        U16_NEXT(text, at, length, cp);  // the first one stays
        // A name that reaches this contraction holds its first character;
        // past the table, that alone sends the name to the collator.
        if (cp < 0 || cp >= static_cast<UChar32>(NameKeyTable::kLimit)) continue;
        while (at < length) {
            U16_NEXT(text, at, length, cp);
            if (cp >= 0 && cp < static_cast<UChar32>(NameKeyTable::kLimit)) inside[static_cast<std::size_t>(cp)] = true;
        }
    }
    complete = true;
    return inside;
}

UColAttributeValue attribute(const UCollator* c, UColAttribute a) {
    UErrorCode status = U_ZERO_ERROR;
    UColAttributeValue v = ucol_getAttribute(c, a, &status);
    return U_SUCCESS(status) ? v : UCOL_DEFAULT;
}

}  // namespace

NameKeyTable::NameKeyTable(const UCollator* c) {
    if (!c) return;
    // Keys here have a primary and a secondary level, compared forwards;
    // anything that adds or turns a level is left to the collator.
    if (ucol_getStrength(c) != UCOL_SECONDARY || attribute(c, UCOL_NUMERIC_COLLATION) != UCOL_ON ||
        attribute(c, UCOL_FRENCH_COLLATION) != UCOL_OFF || attribute(c, UCOL_CASE_LEVEL) != UCOL_OFF ||
        attribute(c, UCOL_ALTERNATE_HANDLING) != UCOL_NON_IGNORABLE ||
        attribute(c, UCOL_NORMALIZATION_MODE) != UCOL_OFF)
        return;
    bool complete = false;
    std::vector<bool> inside = contractionFollowers(c, complete);
    if (!complete) return;

    std::uint8_t key[64];
    const UChar zero = u'0';
    if (ucol_getSortKey(c, &zero, 1, key, sizeof key) < 2 || key[0] <= kLevelSeparator) return;
    numericLead_ = key[0];

    table_.assign(kLimit, Weight{});
    for (char32_t cp = 0; cp < kLimit; ++cp) {
        if ((cp >= u'0' && cp <= u'9') || inside[cp]) continue;  // digits are read as runs
        const UChar unit = static_cast<UChar>(cp);
        int32_t n = ucol_getSortKey(c, &unit, 1, key, sizeof key);
        if (n <= 0 || n > static_cast<int32_t>(sizeof key)) continue;
        const std::uint8_t* sep = static_cast<const std::uint8_t*>(std::memchr(key, kLevelSeparator, std::size_t(n)));
        if (!sep) continue;
        std::size_t primaryLength = static_cast<std::size_t>(sep - key);
        const std::uint8_t* sec = sep + 1;
        std::size_t secondaryLength = std::strlen(reinterpret_cast<const char*>(sec));
        Weight w;
        if (primaryLength > sizeof w.primary || (primaryLength && key[0] == numericLead_)) continue;
        std::memcpy(w.primary, key, primaryLength);
        w.primaryLength = static_cast<std::uint8_t>(primaryLength);
        w.hasPrimary = primaryLength > 0;
        // One base weight at most, with its common secondary, then accents
        // that all weigh more than the common one.
        std::string_view accents(reinterpret_cast<const char*>(sec), secondaryLength);
        if (w.hasPrimary) {
            if (accents.empty()) continue;
            if (accents.size() == 1 && sec[0] == kCommonSecondary) accents = {};
            else if (sec[0] == kCommonBeforeHigher) accents.remove_prefix(1);
            else continue;
            if (sec[0] == kCommonBeforeHigher && accents.empty()) continue;
        }
        if (accents.size() > sizeof w.secondary) continue;
        bool accentsHigh = std::all_of(accents.begin(), accents.end(),
                                       [](char b) { return static_cast<std::uint8_t>(b) > kCommonBeforeHigher; });
        if (!accentsHigh) continue;
        if (!accents.empty()) std::memcpy(w.secondary, accents.data(), accents.size());
        w.secondaryLength = static_cast<std::uint8_t>(accents.size());
        w.accented = !accents.empty();
        w.known = true;
        table_[cp] = w;
    }

    // Byte-wise comparison of concatenated weights equals comparison of the
    // weights only while no weight is a proper prefix of another.
    std::vector<char32_t> byPrimary;
    for (char32_t cp = 0; cp < kLimit; ++cp)
        if (table_[cp].known && table_[cp].hasPrimary) byPrimary.push_back(cp);
    auto primaryOf = [&](char32_t cp) {
        return std::string_view(reinterpret_cast<const char*>(table_[cp].primary), table_[cp].primaryLength);
    };
    std::sort(byPrimary.begin(), byPrimary.end(), [&](char32_t a, char32_t b) { return primaryOf(a) < primaryOf(b); });
    std::vector<char32_t> clashing;
    for (std::size_t i = 0; i < byPrimary.size(); ++i) {
        std::string_view p = primaryOf(byPrimary[i]);
        for (std::size_t j = i + 1; j < byPrimary.size(); ++j) {
            std::string_view q = primaryOf(byPrimary[j]);
            if (q.substr(0, p.size()) != p) break;
            if (q.size() != p.size()) {
                clashing.push_back(byPrimary[i]);
                clashing.push_back(byPrimary[j]);
            }
        }
    }
    for (char32_t cp : clashing) table_[cp].known = false;
    packed_.assign(kLimit, 0);
    for (char32_t cp = 0; cp < kLimit; ++cp) {
        const Weight& w = table_[cp];
        if (!w.known) continue;
        std::uint32_t bytes = 0;
        std::memcpy(&bytes, w.primary, sizeof bytes);
        packed_[cp] = bytes | std::uint64_t{w.primaryLength} << 32 | kKnown | (w.accented ? kAccented : 0);
        if (cp < 0x80 && w.primaryLength == 1 && !w.accented) single_[cp] = w.primary[0];
    }
    single_[0] = 0;  // ends a run of looked-up bytes
    usable_ = true;
}

std::ptrdiff_t NameKeyTable::write(std::string_view name, std::uint8_t* out) const {
    if (!usable_) return -1;
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    std::uint8_t* p = out;
    std::uint64_t flags = 0;
    // Primary weights; a run of digits weighs by its value (its length
    // without leading zeros, then its digits) under the lead byte the
    // collator gives numbers.
    // Names of eight bytes or more are read a word at a time: their runs
    // of letters and of digits end where a mask says, not where a loop
    // finds out byte by byte.
    const bool wide = std::endian::native == std::endian::little && n >= 8;
    for (std::size_t i = 0; i < n;) {
        if (wide) {
            // Eight bytes looked up at once, all written, kept up to the
            // first that has no one-byte weight (nor has a byte past the end).
            std::size_t kept;
            do {
                const std::uint64_t w = wordAt(s, n, i);
                std::uint64_t weights = 0;
                for (unsigned k = 0; k < 8; ++k) weights |= std::uint64_t{single_[(w >> (8 * k)) & 0xFF]} << (8 * k);
                const std::uint64_t none = zeroBytes(weights);
                std::memcpy(p, &weights, sizeof weights);
                kept = none ? static_cast<std::size_t>(std::countr_zero(none)) / 8 : 8;
                p += kept;
                i += kept;
            } while (kept == 8 && i < n);
        } else {
            while (i < n && single_[s[i]]) *p++ = single_[s[i++]];
        }
        if (i >= n) break;
        const unsigned c = s[i];
        if (isDigit(c)) {
            // A run that ends within eight bytes: its digit pairs made all
            // at once, one per 16-bit lane.
            const std::uint64_t t = wide ? wordAt(s, n, i) ^ (kEveryByte * '0') : 0;
            const std::uint64_t stop = bytesAbove(t, 9);
            if (stop) {
                const auto run = static_cast<std::size_t>(std::countr_zero(stop)) / 8;
                const std::size_t from = std::min(run,
                                                  static_cast<std::size_t>(std::countr_zero(bytesAbove(t, 0))) / 8);
                const std::size_t length = run - from;
                *p++ = numericLead_;
                *p++ = static_cast<std::uint8_t>(length + 2);
                std::uint64_t digits = length ? (t >> (8 * from)) & (~std::uint64_t{0} >> (64 - 8 * length)) : 0;
                constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
                const std::uint64_t pairs = (digits & kLanes) * 10 + ((digits >> 8) & kLanes) + (kLanes & kEveryByte);
                std::uint64_t packed = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFull;
                packed = (packed | packed >> 16) & 0xFFFFFFFFull;
                std::memcpy(p, &packed, 4);
                p += (length + 1) / 2;
                i += run;
                continue;
            }
            std::size_t from = i;
            while (from < n && s[from] == '0') ++from;
            std::size_t to = from;
            while (to < n && isDigit(s[to])) ++to;
            const std::size_t length = to - from;
            if (length > kLongestDigitRun) return -1;
            *p++ = numericLead_;
            *p++ = static_cast<std::uint8_t>(length + 2);
            // Two digits to a byte: runs of one length compare pair by
            // pair, and half as many bytes are left for the sort to look at.
            // A last digit alone stands as if a 0 followed it.
            std::size_t d = from;
            for (; d + 1 < to; d += 2) *p++ = static_cast<std::uint8_t>((s[d] - '0') * 10 + (s[d + 1] - '0') + 1);
            if (d < to) *p++ = static_cast<std::uint8_t>((s[d] - '0') * 10 + 1);
            i = to;
            continue;
        }
        char32_t cp;
        if (c < 0x80) {
            cp = c;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            cp = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
            i += 2;
        } else {
            return -1;
        }
        const std::uint64_t w = packed_[cp];
        if (!(w & kKnown)) return -1;
        const auto bytes = static_cast<std::uint32_t>(w);
        std::memcpy(p, &bytes, sizeof bytes);
        p += (w >> 32) & 0xFF;
        flags |= w;
    }
    const bool accented = flags & kAccented;
    *p++ = kLevelSeparator;
    // A name without accents has only common secondary weights, the least
    // any name with the same primary weights can have: nothing stands for
    // them.
    if (!accented) return p - out;
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        if (isDigit(c)) {
            while (i < n && isDigit(s[i])) ++i;
            *p++ = kCommonSecondary;
            continue;
        }
        char32_t cp = c;
        if (c < 0x80) {
            ++i;
        } else {
            cp = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
            i += 2;
        }
        const Weight& w = table_[cp];
        if (w.hasPrimary) *p++ = kCommonSecondary;
        std::memcpy(p, w.secondary, w.secondaryLength);
        p += w.secondaryLength;
    }
    return p - out;
}

}  // namespace bl
