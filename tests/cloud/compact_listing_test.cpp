// A folder's listing as the reader hands it over: its records kept in the
// listing's block behind the array, made when asked for, turned into plain
// objects on the first change, and written out as the plain records are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/listing.h"
#include "cloud/service.h"
#include "foundation/collections.h"
#include "foundation/plist.h"
#include "listing_replies.h"

namespace {

using foundation::NSArray;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

using listing_replies::kEvery;
using listing_replies::Reply;

Ref<NSArray> compactListing(const Reply& r, Ref<NSDictionary> account = NSDictionary::create()) {
    return bl::parseListing(r.service, std::string_view(r.body), account.get(), "/D");
}

// The same records made as plain arrays, as the browser made them before.
Ref<NSArray> plainListing(const Reply& r) {
    auto account = NSDictionary::create();
    bl::BLListingReader reader(r.service, account, "/D");
    reader.addPage(std::string_view(r.body));
    return reader.takeListing().records();
}

std::string label(const Reply& r) { return bl::service[static_cast<std::size_t>(r.service)].name; }

TEST(CompactListing, ReadsAsThePlainRecordsWithoutMakingThemAll) {
    for (const Reply& r : kEvery) {
        SCOPED_TRACE(label(r));
        auto compact = compactListing(r);
        auto plain = plainListing(r);
        ASSERT_TRUE(compact->isCompact());
        ASSERT_FALSE(plain->isCompact());
        ASSERT_GE(plain->count(), 2u);
        EXPECT_EQ(compact->count(), plain->count());
        for (std::size_t i = 0; i < plain->count(); ++i) {
            Value made = compact->objectAtIndex(i);
            EXPECT_TRUE(foundation::plistEqual(made, plain->objectAtIndex(i))) << i;
            // Asked again, the same object: what a holder changes stays.
            EXPECT_EQ(made.object(), compact->objectAtIndex(i).object());
        }
        EXPECT_TRUE(compact->objectAtIndex(plain->count()).isNil());
        EXPECT_TRUE(compact->isCompact());
        EXPECT_TRUE(foundation::plistEqual(Value(compact), Value(plain)));
    }
}

// Each way of changing the array turns it plain first, keeping the records
// made already; the change then acts as on a plain array.
TEST(CompactListing, CopiedIntoPlainRecordsOnTheFirstChange) {
    using Change = void (*)(NSArray&);
    const std::pair<const char*, Change> kChanges[] = {
        {"add", [](NSArray& a) { a.addObject(Value("extra")); }},
        {"insert", [](NSArray& a) { a.insertObjectAtIndex(Value("extra"), 1); }},
        {"remove", [](NSArray& a) { a.removeObjectAtIndex(0); }},
        {"remove all", [](NSArray& a) { a.removeAllObjects(); }},
        {"items", [](NSArray& a) { a.items().back() = Value(std::int64_t{7}); }},
    };
    for (const Reply& r : kEvery) {
        for (const auto& [name, change] : kChanges) {
            SCOPED_TRACE(label(r) + " " + name);
            auto compact = compactListing(r);
            auto plain = plainListing(r);
            // A record asked for and changed before the array turns plain.
            auto first = compact->objectAtIndex(0).ref<NSArray>();
            ASSERT_TRUE(first);
            first->addObject(Value("mark"));
            plain->objectAtIndex(0).as<NSArray>()->addObject(Value("mark"));
            change(*compact);
            change(*plain);
            EXPECT_FALSE(compact->isCompact());
            EXPECT_TRUE(foundation::plistEqual(Value(compact), Value(plain)));
            if (std::string(name) != "remove" && std::string(name) != "remove all") {
                EXPECT_EQ(compact->objectAtIndex(0).object(), first.get());
            }
        }
    }
}

TEST(CompactListing, WrittenOutByteForByteAsThePlainRecords) {
    using Writer = foundation::Result<std::string> (*)(const Value&);
    const std::pair<const char*, Writer> kWriters[] = {{"binary", foundation::writeBinaryPropertyList},
                                                       {"xml", foundation::writeXMLPropertyList}};
    for (const Reply& r : kEvery) {
        for (const auto& [format, write] : kWriters) {
            SCOPED_TRACE(label(r) + " " + format);
            auto compact = compactListing(r);
            auto plain = plainListing(r);
            // As the configuration holds it: among other values, the same
            // texts and numbers shared with the records.
            auto wrap = [](const Ref<NSArray>& listing) {
                return Value(NSDictionary::create({{"items", Value(NSDictionary::create({{"/D", Value(listing)}}))},
                                                   {"uname", Value("Report.pdf")},
                                                   {"n", Value(std::int64_t{12})}}));
            };
            std::string fromCompact = write(wrap(compact)).valueOr({});
            ASSERT_FALSE(fromCompact.empty());
            EXPECT_EQ(fromCompact, write(wrap(plain)).valueOr({}));
            EXPECT_TRUE(compact->isCompact());
            // Read back, the same records.
            EXPECT_TRUE(foundation::plistEqual(foundation::readPropertyList(fromCompact).valueOr({}), wrap(plain)));
            // A record changed through the array is written as changed.
            compact->objectAtIndex(0).as<NSArray>()->items()[0] = Value("renamed");
            plain->objectAtIndex(0).as<NSArray>()->items()[0] = Value("renamed");
            EXPECT_EQ(write(wrap(compact)).valueOr({}), write(wrap(plain)).valueOr({}));
            // Twice in one value: written once, as a plain array is.
            Value twice = NSArray::create({Value(compact), Value(compact)});
            EXPECT_EQ(write(twice).valueOr({}),
                      write(Value(NSArray::create({Value(plain), Value(plain)}))).valueOr({}));
        }
    }
}

TEST(CompactListing, StaleRevisionsReadTheCompactRecordsAsThePlainOnes) {
    for (const Reply& r : kEvery) {
        SCOPED_TRACE(label(r));
        // The account keeps the items' ids, by which revisions are matched.
        auto account = NSDictionary::create();
        auto older = compactListing(r, account);
        // One file of the older listing had another revision.
        auto changed = plainListing(r);
        for (auto& rec : changed->items())
            if (auto* a = rec.as<NSArray>(); a && a->count() >= 4) {
                a->items()[3] = Value("old");
                break;
            }
        auto stale = bl::staleRevisions(r.service, account.get(), "/D", changed.get(), *older);
        auto expected = bl::staleRevisions(r.service, account.get(), "/D", changed.get(), *plainListing(r));
        EXPECT_EQ(stale, expected);
        EXPECT_EQ(stale.size(), 1u);
        EXPECT_TRUE(bl::staleRevisions(r.service, account.get(), "/D", older.get(), *compactListing(r)).empty());
        EXPECT_TRUE(older->isCompact());
    }
}

}  // namespace
