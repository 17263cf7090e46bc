#include "cloud/name_keys.h"

#include "cloud/byte_words.h"

#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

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

// Marks, for each string of `set` that starts below the table's limit, the
// code points after its first one. A name that holds such a string holds
// its first character; past the table, that alone sends the name to the
// collator. Single code points in the set are marked themselves unless the
// set holds them for another reason (a tailoring's set lists the characters
// it reorders, which weigh alone as the table has them).
bool markFollowers(const USet* set, std::vector<bool>& inside, bool singles = true) {
    const int32_t count = uset_getItemCount(set);
    for (int32_t i = 0; i < count; ++i) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
        if (U_FAILURE(status)) return false;
        if (length == 0) {
            if (!singles) continue;
            for (UChar32 cp = start; cp <= end && cp < static_cast<UChar32>(NameKeyTable::kLimit); ++cp)
                inside[static_cast<std::size_t>(cp)] = true;
            continue;
        }
        int32_t at = 0;
        UChar32 cp = 0;
        U16_NEXT(text, at, length, cp);
        if (cp < 0 || cp >= static_cast<UChar32>(NameKeyTable::kLimit)) continue;
        while (at < length) {
            U16_NEXT(text, at, length, cp);
            if (cp >= 0 && cp < static_cast<UChar32>(NameKeyTable::kLimit)) inside[static_cast<std::size_t>(cp)] = true;
        }
    }
    return true;
}

// Every contraction and prefix context of the collator at once. ICU keeps
// the strings of a set in a list it searches linearly, so the thousand
// contractions of the root collation take milliseconds.
bool enumeratedFollowers(const UCollator* c, std::vector<bool>& inside) {
    std::unique_ptr<USet, SetCloser> contractions(uset_openEmpty());
    UErrorCode status = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(c, contractions.get(), nullptr, true, &status);
    return U_SUCCESS(status) && markFollowers(contractions.get(), inside);
}

// The root collation's prefix contexts that start inside the table: "·"
// (and the Greek ano teleia, canonically the same) after "L" or "l", as in
// Catalan's "l·l". ICU has no way to list prefix contexts short of the
// whole enumeration above; these are checked against it in every language
// of the ICU below (the tests compare both ways), and another ICU uses the
// enumeration until they are checked there too.
constexpr char32_t kRootPrefixFollowers[] = {0x00B7, 0x0387};
constexpr int kCheckedIcuMajor = 72;
constexpr std::uint8_t kCheckedUcaVersion[2] = {15, 0};

bool rootContextsChecked(const UCollator* c) {
    UVersionInfo icu, uca;
    u_getVersion(icu);
    ucol_getUCAVersion(c, uca);
    return icu[0] == kCheckedIcuMajor && uca[0] == kCheckedUcaVersion[0] && uca[1] == kCheckedUcaVersion[1];
}

// The same followers from cheaper questions: each start's contractions in
// a set of their own (a few strings each), the tailoring's own strings
// (its contractions and prefix contexts), and the root's prefix contexts.
bool quickFollowers(const UCollator* c, std::vector<bool>& inside) {
    if (!rootContextsChecked(c)) return false;
    const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(icu::Collator::fromUCollator(c));
    if (!rules) return false;
    icu::UnicodeSet contractions;
    for (char32_t cp = 0; cp < NameKeyTable::kLimit; ++cp) {
        UErrorCode status = U_ZERO_ERROR;
        rules->internalAddContractions(static_cast<UChar32>(cp), contractions, status);
        if (U_FAILURE(status)) return false;
        if (contractions.isEmpty()) continue;  // most start none: the set is cleared only once used
        if (!markFollowers(contractions.toUSet(), inside)) return false;
        contractions.clear();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, SetCloser> tailored(ucol_getTailoredSet(c, &status));
    if (U_FAILURE(status) || !tailored || !markFollowers(tailored.get(), inside, false)) return false;
    for (char32_t cp : kRootPrefixFollowers) inside[cp] = true;
    return true;
}

UColAttributeValue attribute(const UCollator* c, UColAttribute a) {
    UErrorCode status = U_ZERO_ERROR;
    UColAttributeValue v = ucol_getAttribute(c, a, &status);
    return U_SUCCESS(status) ? v : UCOL_DEFAULT;
}

}  // namespace

std::vector<bool> NameKeyTable::followers(const UCollator* c, Followers way, Followers* used) {
    std::vector<bool> inside(kLimit);
    if (!c) return {};
    if (used) *used = Followers::Quick;
    if (way == Followers::Quick && quickFollowers(c, inside)) return inside;
    std::fill(inside.begin(), inside.end(), false);  // what a quick way given up marked
    if (used) *used = Followers::Enumerated;
    if (enumeratedFollowers(c, inside)) return inside;
    return {};
}

NameKeyTable::NameKeyTable(const UCollator* c) {
    if (!c) return;
    // Keys here have a primary and a secondary level, compared forwards;
    // anything that adds or turns a level is left to the collator.
    if (ucol_getStrength(c) != UCOL_SECONDARY || attribute(c, UCOL_NUMERIC_COLLATION) != UCOL_ON ||
        attribute(c, UCOL_FRENCH_COLLATION) != UCOL_OFF || attribute(c, UCOL_CASE_LEVEL) != UCOL_OFF ||
        attribute(c, UCOL_ALTERNATE_HANDLING) != UCOL_NON_IGNORABLE ||
        attribute(c, UCOL_NORMALIZATION_MODE) != UCOL_OFF)
        return;
    std::vector<bool> inside = followers(c, Followers::Quick);
    if (inside.empty()) return;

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
    // Each primary as a number that orders as its bytes do (key bytes are
    // never zero), its length and code point below: sorted, the weights that
    // extend one follow it and its equals directly.
    std::vector<std::uint64_t> byPrimary;
    for (char32_t cp = 0; cp < kLimit; ++cp) {
        const Weight& w = table_[cp];
        if (!w.known || !w.hasPrimary) continue;
        std::uint32_t bytes = 0;
        for (unsigned k = 0; k < w.primaryLength; ++k) bytes |= std::uint32_t{w.primary[k]} << (24 - 8 * k);
        byPrimary.push_back(std::uint64_t{bytes} << 32 | std::uint64_t{w.primaryLength} << 24 | cp);
    }
    std::sort(byPrimary.begin(), byPrimary.end());
    auto bytesOf = [&](std::size_t i) { return static_cast<std::uint32_t>(byPrimary[i] >> 32); };
    for (std::size_t i = 0; i < byPrimary.size();) {
        const std::uint32_t p = bytesOf(i);
        const unsigned length = (byPrimary[i] >> 24) & 0xFF;
        std::size_t same = i;
        while (same < byPrimary.size() && bytesOf(same) == p) ++same;
        const std::uint32_t mask = ~std::uint32_t{0} << (32 - 8 * length);
        std::size_t longer = same;
        while (longer < byPrimary.size() && (bytesOf(longer) & mask) == p) ++longer;
        if (longer > same)
            for (std::size_t k = i; k < longer; ++k) table_[byPrimary[k] & 0xFFFFFF].known = false;
        i = same;
    }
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
