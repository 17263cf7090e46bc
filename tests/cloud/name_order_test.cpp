#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "cloud/listing.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "finder/lf_name_order.h"
#include "foundation/bundle.h"

namespace {

using foundation::NSArray;
using foundation::NSDictionary;

// Names built to defeat shortcuts in the ordering: long shared stems (sort
// keys equal far past their first bytes), runs of digits with and without
// leading zeros, case, accents, punctuation and exact duplicates.
std::vector<std::string> generatedNames(std::size_t count) {
    const char* stems[] = {"Quarterly financial statement for the board ",
                           "quarterly financial statement for the Board ",
                           "Résumé ",
                           "resume ",
                           "file",
                           "File",
                           "a",
                           "Übersicht-",
                           "x_y ",
                           "Ωmega "};
    const char* tails[] = {"", ".pdf", ".PDF", " (copy)", "-final", "b", "ä"};
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s = stems[rng() % std::size(stems)];
        switch (rng() % 4) {
            case 0:
                s += std::to_string(rng() % 20);
                break;
            case 1:
                s += "0" + std::to_string(rng() % 20);
                break;
            case 2:
                s += std::to_string(rng() % 1000000000ULL) + std::to_string(rng() % 1000);
                break;
            default:
                break;
        }
        s += tails[rng() % std::size(tails)];
        out.push_back(s);
    }
    return out;
}

// The order handed out must be the collator's, with bytes breaking ties, and
// a permutation of the input.
void expectCollatorOrder(std::size_t size) {
    std::vector<std::string> names = generatedNames(size);
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<std::uint32_t> order = bl::orderNames(views);
    ASSERT_EQ(order.size(), views.size());
    std::vector<bool> seen(views.size());
    for (auto i : order) {
        ASSERT_LT(i, views.size());
        EXPECT_FALSE(seen[i]) << "position " << i << " handed out twice";
        seen[i] = true;
    }
    for (std::size_t k = 1; k < order.size(); ++k) {
        std::string_view a = views[order[k - 1]], b = views[order[k]];
        int c = bl::localizedStandardCompare(a, b);
        EXPECT_LE(c, 0) << "\"" << a << "\" before \"" << b << "\"";
        // Names the collator finds equal keep their bytes' order, then the
        // order they came in.
        if (a == b) {
            EXPECT_LT(order[k - 1], order[k]) << a;
        }
    }
}

// Groups come in their order, each ordered by the collator within itself,
// whether or not a name beyond the weight table is among them.
void expectGroupedOrder(std::size_t size) {
    for (bool beyondTable : {false, true}) {
        std::vector<std::string> names = generatedNames(size);
        if (beyondTable) names.push_back("日本 2");
        std::vector<std::string_view> views(names.begin(), names.end());
        std::mt19937 rng(3);
        std::vector<std::uint8_t> groups(views.size());
        for (auto& g : groups) g = static_cast<std::uint8_t>(rng() % 3);
        std::vector<std::uint32_t> order = bl::orderNames(views, groups);
        ASSERT_EQ(order.size(), views.size());
        for (std::size_t k = 1; k < order.size(); ++k) {
            std::uint32_t a = order[k - 1], b = order[k];
            ASSERT_LE(groups[a], groups[b]) << k;
            if (groups[a] != groups[b]) continue;
            EXPECT_LE(bl::localizedStandardCompare(views[a], views[b]), 0)
                << "\"" << views[a] << "\" before \"" << views[b] << "\"";
            if (views[a] == views[b]) {
                EXPECT_LT(a, b);
            }
        }
    }
}

// A folder this small takes its keys from the collator; one of a few
// thousand names takes them from the weight table in the root order.
TEST(NameOrder, SortKeysAgreeWithTheCollatorOnGeneratedNames) {
    expectCollatorOrder(bl::kCollatorKeysBelow - 1);
    expectCollatorOrder(3000);
}

TEST(NameOrder, GroupsComeFirstByGroupThenByName) {
    expectGroupedOrder(bl::kCollatorKeysBelow - 1);
    expectGroupedOrder(2000);
}

// A folder this large takes them from the weight table in every language.
TEST(NameOrder, TableKeysAgreeWithTheCollatorInALargeFolder) {
    expectCollatorOrder(bl::kTableKeysFrom + 1000);
    expectGroupedOrder(bl::kTableKeysFrom + 1000);
}

// A reply handed over in a text with room past its end is read in place;
// one without is copied. Both give the same listing and ids.
TEST(NameOrder, ReplyReadInPlaceOrCopiedGivesTheSameListing) {
    std::string reply = R"({"entries":[)";
    std::vector<std::string> names = generatedNames(200);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) reply += ',';
        reply += R"({"type":")" + std::string(i % 3 ? "file" : "folder") + R"(","id":")" + std::to_string(i) +
                 R"(","name":")" + names[i] + R"(","size":)" + std::to_string(i * 10) + R"(,"sha1":"s)" +
                 std::to_string(i) + R"("})";
    }
    reply += "]}";
    std::string roomy = reply;
    roomy.reserve(reply.size() + 256);
    std::string tight = reply;
    tight.shrink_to_fit();

    auto a1 = NSDictionary::create(), a2 = NSDictionary::create(), a3 = NSDictionary::create();
    auto inPlace = bl::parseListing(bl::kBox, roomy, a1.get(), "/d");
    auto copied = bl::parseListing(bl::kBox, std::string_view(reply), a2.get(), "/d");
    auto tightRead = bl::parseListing(bl::kBox, tight, a3.get(), "/d");
    ASSERT_EQ(copied->count(), names.size());
    EXPECT_TRUE(foundation::plistEqual(objc::Value(inPlace), objc::Value(copied)));
    EXPECT_TRUE(foundation::plistEqual(objc::Value(tightRead), objc::Value(copied)));
    EXPECT_TRUE(foundation::plistEqual(a1->objectForKey("fh"), a2->objectForKey("fh")));
    // Duplicated names keep the id that the reply gave them last.
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t last = i;
        for (std::size_t j = i; j < names.size(); ++j)
            if (names[j] == names[i]) last = j;
        EXPECT_EQ(a1->objectForKey("fh").as<NSDictionary>()->objectForKey("/d/" + names[i]).str(),
                  std::to_string(last));
    }
}

// The file browser and the cloud list names in one order, whatever the
// device's language: compared one pair at a time or by sort keys, on any
// thread.
TEST(NameOrderLanguages, TheFileBrowserAndTheCloudAgreeInEveryDeviceLanguage) {
    const std::vector<std::string> names = {
        "Äpple", "Zebra",    "apple",    "Öl",    "Ozean", "ch",    "cz",      "h",      "Çay",    "cay",    "i",
        "ı",     "İstanbul", "file10",   "file2", "Ærø",   "ærø",   "aa",      "Åland",  "Zürich", "zz",     "łódź",
        "Lodz",  "ひらがな", "カタカナ", "漢字",  "Ωmega", "Alpha", "Ярослав", "Яблоко", "résumé", "resume", "Résumé"};
    const char* languages[] = {"en", "de", "sv", "da", "fi", "fr", "es", "tr", "pl", "cs", "ru", "ja", "zh-Hans", ""};
    std::string before = foundation::preferredLanguage();
    std::map<std::string, std::vector<std::string>> byLanguage;
    for (const char* language : languages) {
        foundation::setPreferredLanguage(language);
        std::vector<std::string> browser = names;
        finder::sortNames(browser);

        std::vector<std::string_view> views(names.begin(), names.end());
        std::vector<std::string> cloud;
        for (std::uint32_t i : bl::orderNames(views)) cloud.push_back(names[i]);
        EXPECT_EQ(cloud, browser) << "language \"" << language << "\"";

        std::vector<std::string> pairwise = names;
        std::sort(pairwise.begin(), pairwise.end(),
                  [](const std::string& a, const std::string& b) { return bl::localizedStandardCompare(a, b) < 0; });
        EXPECT_EQ(pairwise, browser) << "language \"" << language << "\"";

        std::vector<std::string> elsewhere;
        std::thread([&] {
            for (std::uint32_t i : bl::orderNames(views)) elsewhere.push_back(names[i]);
        }).join();
        EXPECT_EQ(elsewhere, browser) << "language \"" << language << "\" on another thread";
        byLanguage[language] = browser;
    }
    foundation::setPreferredLanguage(before);
    // The language really decides: Swedish puts Ä after Z, German does not.
    EXPECT_NE(byLanguage["sv"], byLanguage["de"]);
}

// A folder large enough for the weight table keeps every language's order
// too, against the collator one pair at a time: names like those above, each
// many times with a number after it (a language that joins some of their
// letters sends the folder back to the collator). Three folders: of every
// stem; without "Ærø", which no table weighs, so that only the names with
// "·" (a context of the root order after "l") must send it back; without
// those too, so that the table gives the keys wherever the language joins
// none of the letters.
TEST(NameOrderLanguages, LargeFoldersKeepEveryLanguagesOrder) {
    const std::vector<std::string> stems = {"Äpple", "apple", "Öl",    "Ozean",    "ch",     "cz",     "h",
                                            "Çay",   "cay",   "ı",     "İstanbul", "Ærø",    "aa",     "Åland",
                                            "łódź",  "Lodz",  "Ωmega", "Яблоко",   "résumé", "Résumé", "l·l",
                                            "ll",    "dzs",   "Dz",    "L·L",      "LL",     "l·",     "a·b"};
    const char* languages[] = {"en", "sv", "da", "tr", "pl", "cs", "hu", "es", "ca", ""};
    const char* folders[] = {"every stem", "no \"Ærø\"", "no \"Ærø\" nor \"·\""};
    const std::string before = foundation::preferredLanguage();
    for (int leftOut = 0; leftOut < 3; ++leftOut) {
        std::vector<std::string> names;
        for (std::size_t i = 0; names.size() < bl::kTableKeysFrom + 600; ++i) {
            const std::string& stem = stems[i % stems.size()];
            if (leftOut >= 1 && stem == "Ærø") continue;
            if (leftOut >= 2 && stem.find("·") != std::string::npos) continue;
            names.push_back(stem + std::to_string(i % 700));
        }
        std::vector<std::string_view> views(names.begin(), names.end());
        for (const char* language : languages) {
            foundation::setPreferredLanguage(language);
            std::vector<std::uint32_t> pairwise(names.size());
            for (std::size_t i = 0; i < pairwise.size(); ++i) pairwise[i] = static_cast<std::uint32_t>(i);
            std::sort(pairwise.begin(), pairwise.end(), [&](std::uint32_t a, std::uint32_t b) {
                int c = bl::localizedStandardCompare(views[a], views[b]);
                if (c != 0) return c < 0;
                return views[a] != views[b] ? views[a] < views[b] : a < b;
            });
            EXPECT_EQ(bl::orderNames(views), pairwise) << "language \"" << language << "\", " << folders[leftOut];
        }
    }
    foundation::setPreferredLanguage(before);
}

}  // namespace
