#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cloud/listing.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "foundation/collections.h"

namespace {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Value;

// Box items enough for a page to be read, keyed and sorted on two threads:
// folders and files, repeated names, names with "/" and with NUL, accents,
// and elements that are no items at all.
std::vector<std::string> largeItems(unsigned seed) {
    const char* words[] = {"Report", "photo", "Scan", "Résumé", "notes", "plan", "Übersicht", "a/b", "x\\u0000y"};
    std::mt19937 rng(seed);
    std::vector<std::string> items;
    for (int i = 0; i < 20000; ++i) {
        if (i % 997 == 0) {
            items.push_back(std::to_string(i));
            continue;
        }
        const bool folder = rng() % 7 == 0;
        std::string name = std::string(words[rng() % std::size(words)]) + " " + std::to_string(rng() % 3000) +
                           (folder ? "" : ".pdf");
        items.push_back(R"({"type":")" + std::string(folder ? "folder" : "file") + R"(","id":")" + std::to_string(i) +
                        R"(","name":")" + name + R"(","size":)" + std::to_string(rng() % 100000) + R"(,"sha1":"r)" +
                        std::to_string(i) + R"(","content_modified_at":"2013-02-05T10:12:46-08:00"})");
    }
    return items;
}

std::string page(const std::vector<std::string>& items, std::size_t from, std::size_t to) {
    std::string body = R"({"entries":[)";
    for (std::size_t i = from; i < to; ++i) body += (i > from ? "," : "") + items[i];
    return body + "]}";
}

struct Read {
    objc::Ref<NSArray> listing;
    objc::Ref<NSDictionary> account;
};

Read readInPages(const std::vector<std::string>& items, std::size_t pageSize) {
    Read r{nullptr, NSDictionary::create()};
    bl::BLListingReader reader(bl::kBox, r.account, "/");
    for (std::size_t from = 0; from < items.size(); from += pageSize)
        reader.addPage(page(items, from, std::min(items.size(), from + pageSize)));
    r.listing = reader.finish();
    return r;
}

// One large page, read in two halves side by side, lists what small pages
// read one item after another list, with the same ids; and the order is
// folders first, each part as the collator orders it.
void checkLargePage(unsigned seed) {
    const std::vector<std::string> items = largeItems(seed);
    const Read whole = readInPages(items, items.size());
    const Read paged = readInPages(items, 3000);
    ASSERT_GT(whole.listing->count(), 15000u);
    EXPECT_TRUE(foundation::plistEqual(Value(whole.listing), Value(paged.listing)));
    EXPECT_TRUE(foundation::plistEqual(whole.account->objectForKey("fh"), paged.account->objectForKey("fh")));
    const auto& records = whole.listing->items();
    for (std::size_t k = 1; k < records.size(); ++k) {
        const bool folderBefore = bl::isFolderRecord(records[k - 1]), folder = bl::isFolderRecord(records[k]);
        ASSERT_TRUE(folderBefore || !folder) << k;
        if (folderBefore != folder) continue;
        const std::string a = records[k - 1].as<NSArray>()->objectAtIndex(0).str();
        const std::string b = records[k].as<NSArray>()->objectAtIndex(0).str();
        ASSERT_LE(bl::localizedStandardCompare(a, b), 0) << "\"" << a << "\" before \"" << b << "\"";
    }
}

TEST(ListingInTwo, LargePageListsAsSmallPages) { checkLargePage(1); }

// Two large listings at once, each with its own helper threads.
TEST(ListingInTwo, TwoLargeListingsAtOnce) {
    std::thread other([] { checkLargePage(2); });
    checkLargePage(3);
    other.join();
}

}  // namespace
