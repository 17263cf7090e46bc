#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cloud/name_keys.h"

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The collator as names are ordered with it: accents count, case does not,
// digit runs by value.
Collator openNameCollator(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    Collator c(ucol_open(locale, &status));
    if (U_FAILURE(status)) return nullptr;
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    ucol_setAttribute(c.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return c;
}

// Pieces that names are built from: letters of several scripts in both
// cases, accents precomposed and combining, digits with leading zeros,
// spaces, punctuation, controls, letters the collator expands or joins,
// and characters past the table.
const char* kPieces[] = {"a",
                         "A",
                         "b",
                         "B",
                         "e",
                         "E",
                         "o",
                         "O",
                         "u",
                         "U",
                         "l",
                         "L",
                         "z",
                         "Z",
                         "s",
                         "c",
                         "h",
                         "y",
                         "0",
                         "00",
                         "1",
                         "2",
                         "5",
                         "9",
                         "10",
                         "38",
                         "007",
                         "4567",
                         "123456789012345678901234567890",
                         " ",
                         "-",
                         "_",
                         ".",
                         ",",
                         "(",
                         ")",
                         "'",
                         "!",
                         "#",
                         "%",
                         "&",
                         "+",
                         "~",
                         "$",
                         "/",
                         "\\",
                         "`",
                         "\t",
                         "\x01",
                         "é",
                         "É",
                         "è",
                         "à",
                         "ä",
                         "Ä",
                         "ö",
                         "Ö",
                         "ü",
                         "Ü",
                         "ç",
                         "ñ",
                         "ø",
                         "å",
                         "Å",
                         "ǘ",
                         "ł",
                         "ı",
                         "ğ",
                         "č",
                         "ş",
                         "ő",
                         "æ",
                         "ß",
                         "\xc2\xad",
                         "\xcc\x81",
                         "\xcc\x88",
                         "\xcc\x96",
                         "\xcc\x8a",
                         "\xc2\xb7",
                         "α",
                         "Ω",
                         "ж",
                         "Ж",
                         "й",
                         "и\xcc\x86",
                         "ש",
                         "ب",
                         "٣",
                         "日",
                         "😀"};

std::string randomName(std::mt19937& rng) {
    std::string s;
    std::size_t pieces = 1 + rng() % 7;
    for (std::size_t i = 0; i < pieces; ++i) s += kPieces[rng() % std::size(kPieces)];
    return s;
}

// A name close to `s`: one piece added, or a case or accent changed, so
// that many pairs differ only at the secondary level or not at all.
std::string neighbour(std::string s, std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            return s + kPieces[rng() % std::size(kPieces)];
        case 1:
            for (char& ch : s)
                if (ch >= 'a' && ch <= 'z') {
                    ch = static_cast<char>(ch - 'a' + 'A');
                    break;
                }
            return s;
        case 2:
            return "0" + s;
        default:
            return kPieces[rng() % std::size(kPieces)] + s;
    }
}

int sign(int v) { return (v > 0) - (v < 0); }

int compareKeys(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (r != 0) return sign(r);
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool keyOf(const bl::NameKeyTable& table, const std::string& name, std::vector<std::uint8_t>& key) {
    key.resize(bl::NameKeyTable::maxKeySize(name.size()));
    std::ptrdiff_t n = table.write(name, key.data());
    if (n < 0) return false;
    key.resize(static_cast<std::size_t>(n));
    return true;
}

// Wherever the table gives keys, they compare as the collator compares the
// names, in each language's own order (with its contractions refused).
TEST(NameKeys, KeysCompareAsTheCollatorDoes) {
    for (const char* locale : {"en", "de", "sv", "da", "fr", "es", "cs", "tr", "pl", "hu", "ru", "ar"}) {
        Collator c = openNameCollator(locale);
        ASSERT_TRUE(c) << locale;
        bl::NameKeyTable table(c.get());
        ASSERT_TRUE(table.usable()) << locale;
        std::mt19937 rng(11);
        std::size_t keyed = 0, pairs = 0;
        std::vector<std::uint8_t> ka, kb;
        for (int i = 0; i < 20000; ++i) {
            std::string a = randomName(rng);
            std::string b = rng() % 2 ? neighbour(a, rng) : randomName(rng);
            bool hasA = keyOf(table, a, ka), hasB = keyOf(table, b, kb);
            keyed += hasA;
            if (!hasA || !hasB) continue;
            ++pairs;
            UErrorCode status = U_ZERO_ERROR;
            int expected = ucol_strcollUTF8(c.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                            static_cast<int32_t>(b.size()), &status);
            ASSERT_TRUE(U_SUCCESS(status));
            ASSERT_EQ(compareKeys(ka, kb), expected) << locale << ": \"" << a << "\" vs \"" << b << "\"";
        }
        // The comparison above must have had work to do in every language.
        EXPECT_GT(pairs, 1000u) << locale;
        EXPECT_GT(keyed, 4000u) << locale;
    }
}

// Names the table cannot weigh alone are refused rather than misplaced:
// letters past the table, and characters that a language joins with the
// one before (Danish "aa", Swedish "a" with a combining ring).
TEST(NameKeys, RefusesWhatOnlyTheCollatorCanWeigh) {
    struct Case {
        const char* locale;
        std::string name;
        bool keyed;
    } cases[] = {
        {"en", "report 2.pdf", true},
        {"en", "Résumé", true},
        {"en", "日本", false},
        {"en", "a😀", false},
        {"da", "Aalborg", false},
        {"da", "Esbjerg", true},
        {"sv", "a\xcc\x8a", false},
        {"sv", "Ångström", true},
        {"en", "\xff", false},
        {"en", std::string(201, '7'), false},
        {"en", "Col\xc2\xb7lecci\xc3\xb3", false},
        {"ca", "L\xc2\xb7L", false},
        {"en", "l\xce\x87l", false},
        {"en", "Coleccio", true},
    };
    std::vector<std::uint8_t> key;
    for (const Case& k : cases) {
        Collator c = openNameCollator(k.locale);
        bl::NameKeyTable table(c.get());
        EXPECT_EQ(keyOf(table, k.name, key), k.keyed) << k.locale << ": " << k.name;
    }
}

// Collators made from rules: what a tailoring joins (a contraction, and a
// character after a prefix) is refused; the first character alone is not.
TEST(NameKeys, RefusesWhatATailoringJoins) {
    const std::u16string rules = u"&z < q|r &z < mn";
    UParseError where;
    UErrorCode status = U_ZERO_ERROR;
    Collator c(
        ucol_openRules(rules.data(), static_cast<int32_t>(rules.size()), UCOL_OFF, UCOL_SECONDARY, &where, &status));
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ucol_setAttribute(c.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    bl::NameKeyTable table(c.get());
    ASSERT_TRUE(table.usable());
    std::vector<std::uint8_t> key;
    for (const char* name : {"qr", "ar", "mn", "an"}) EXPECT_FALSE(keyOf(table, name, key)) << name;
    for (const char* name : {"q", "m", "aq", "am"}) EXPECT_TRUE(keyOf(table, name, key)) << name;
}

// The quick way to find the characters that must send a name to the
// collator finds every one that the collator's whole enumeration of its
// contractions and prefix contexts gives, in every language ICU has and in
// a tailoring with a prefix context of its own.
TEST(NameKeys, QuickFollowersHoldEveryEnumeratedOne) {
    using Way = bl::NameKeyTable::Followers;
    std::vector<std::pair<std::string, Collator>> collators;
    collators.emplace_back("root", openNameCollator(""));
    for (int32_t i = 0; i < ucol_countAvailable(); ++i)
        collators.emplace_back(ucol_getAvailable(i), openNameCollator(ucol_getAvailable(i)));
    const std::u16string rules = u"&z < q|r &a < \u00e6|\u00b5";
    UParseError where;
    UErrorCode status = U_ZERO_ERROR;
    collators.emplace_back("rules", Collator(ucol_openRules(rules.data(), static_cast<int32_t>(rules.size()), UCOL_OFF,
                                                            UCOL_SECONDARY, &where, &status)));
    ASSERT_GT(collators.size(), 100u);
    for (const auto& [name, c] : collators) {
        ASSERT_TRUE(c) << name;
        Way used = Way::Enumerated;
        std::vector<bool> quick = bl::NameKeyTable::followers(c.get(), Way::Quick, &used);
        // The root's prefix contexts are written down for the ICU they were
        // checked in; under another the quick way gives up until they are
        // checked here again and that ICU's version noted beside them.
        EXPECT_EQ(used, Way::Quick) << name << ": the root's prefix contexts are not known for this ICU";
        std::vector<bool> all = bl::NameKeyTable::followers(c.get(), Way::Enumerated, &used);
        EXPECT_EQ(used, Way::Enumerated);
        ASSERT_EQ(quick.size(), bl::NameKeyTable::kLimit) << name;
        ASSERT_EQ(all.size(), bl::NameKeyTable::kLimit) << name;
        for (std::size_t cp = 0; cp < all.size(); ++cp)
            EXPECT_TRUE(quick[cp] || !all[cp]) << name << ": U+" << std::hex << cp << " missed";
    }
}

// Settings that add or turn a level are left to the collator.
TEST(NameKeys, UnusableUnderSettingsItCannotFollow) {
    Collator c = openNameCollator("en");
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(c.get(), UCOL_FRENCH_COLLATION, UCOL_ON, &status);
    EXPECT_FALSE(bl::NameKeyTable(c.get()).usable());
    Collator tertiary = openNameCollator("en");
    ucol_setStrength(tertiary.get(), UCOL_TERTIARY);
    EXPECT_FALSE(bl::NameKeyTable(tertiary.get()).usable());
    EXPECT_FALSE(bl::NameKeyTable(nullptr).usable());
}

}  // namespace
