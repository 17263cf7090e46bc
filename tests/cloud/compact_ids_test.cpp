// A large map of texts (an account's "fh" ids) as the property-list reader
// hands it over and as listings of id services fill it: one block of texts
// behind the dictionary, turned into a plain map on the first change, and
// written out as the plain map is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/listing.h"
#include "cloud/service.h"
#include "foundation/collections.h"
#include "foundation/plist.h"

namespace {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

// Ids under item paths, some needing UTF-16 or XML escapes; `count` pairs.
NSDictionary::Map idMap(int count) {
    NSDictionary::Map m;
    for (int i = 0; i < count; ++i) {
        std::string name = i % 3 == 0 ? "Übersicht " : i % 3 == 1 ? "a & <b> " : "日本語 ";
        m.emplace("/Docs/" + name + std::to_string(i), "id-" + std::to_string(i * 7));
    }
    return m;
}

using Writer = foundation::Result<std::string> (*)(const Value&);
const std::pair<const char*, Writer> kWriters[] = {{"binary", foundation::writeBinaryPropertyList},
                                                   {"xml", foundation::writeXMLPropertyList}};

// The configuration's shape: the map inside an account record.
Value account(const Value& fh) {
    return Value(NSDictionary::create({{"fh", fh}, {"uname", Value("User")}, {"uid", Value("7")}}));
}

Ref<NSDictionary> readBack(const std::string& bytes) {
    Value top = foundation::readPropertyList(bytes).valueOr({});
    auto* rec = top.as<NSDictionary>();
    return rec ? rec->objectForKey("fh").ref<NSDictionary>() : nullptr;
}

TEST(CompactIds, ReadBackAsTextsAndWrittenOutByteForByte) {
    const NSDictionary::Map plain = idMap(40);
    const std::string binary = foundation::writeBinaryPropertyList(account(NSDictionary::create(plain))).valueOr({});
    ASSERT_FALSE(binary.empty());
    Ref<NSDictionary> fh = readBack(binary);
    ASSERT_TRUE(fh);
    EXPECT_TRUE(fh->isCompact());
    EXPECT_EQ(fh->count(), plain.size());
    for (const auto& [k, v] : plain) {
        EXPECT_TRUE(fh->contains(k)) << k;
        EXPECT_EQ(fh->objectForKey(k), v) << k;
    }
    EXPECT_FALSE(fh->contains("/Docs"));
    EXPECT_TRUE(fh->objectForKey("/Docs/zzz").isNil());
    EXPECT_TRUE(foundation::plistEqual(Value(fh), Value(NSDictionary::create(plain))));
    EXPECT_EQ(fh->description(), NSDictionary::create(plain)->description());
    for (const auto& [format, write] : kWriters) {
        SCOPED_TRACE(format);
        const std::string fromPlain = write(account(NSDictionary::create(plain))).valueOr({});
        ASSERT_FALSE(fromPlain.empty());
        EXPECT_EQ(write(account(Value(fh))).valueOr({}), fromPlain);
        EXPECT_TRUE(fh->isCompact());
    }
}

// Small maps, maps holding other values, and keys out of order are read as
// plain maps, as before.
TEST(CompactIds, OnlyLargeMapsOfTextsAreHeldCompactly) {
    NSDictionary::Map withNumber = idMap(40);
    withNumber.begin()->second = Value(std::int64_t{5});
    NSDictionary::Map withArray = idMap(40);
    withArray.begin()->second = Value(NSArray::create({Value("x")}));
    const std::pair<NSDictionary::Map, bool> kCases[] = {
        {idMap(40), true}, {idMap(15), false}, {withNumber, false}, {withArray, false}};
    for (const auto& [map, compact] : kCases) {
        SCOPED_TRACE(std::to_string(map.size()) + (compact ? " compact" : " plain"));
        Ref<NSDictionary> fh = readBack(
            foundation::writeBinaryPropertyList(account(NSDictionary::create(map))).valueOr({}));
        ASSERT_TRUE(fh);
        EXPECT_EQ(fh->isCompact(), compact);
        EXPECT_TRUE(foundation::plistEqual(Value(fh), Value(NSDictionary::create(map))));
    }
}

// Every way of changing the map turns it plain first; the change then acts
// as on a plain map.
TEST(CompactIds, CopiedIntoAPlainMapOnTheFirstChange) {
    using Change = void (*)(NSDictionary&);
    const std::pair<const char*, Change> kChanges[] = {
        {"set new", [](NSDictionary& d) { d.setObjectForKey(Value("new"), "/Docs/new"); }},
        {"replace", [](NSDictionary& d) { d.setObjectForKey(Value(std::int64_t{3}), "/Docs/Übersicht 0"); }},
        {"remove", [](NSDictionary& d) { d.removeObjectForKey("/Docs/a & <b> 1"); }},
        {"set nil", [](NSDictionary& d) { d.setObjectForKey(Value(), "/Docs/日本語 2"); }},
        {"map", [](NSDictionary& d) { d.map().erase(d.map().begin()); }},
    };
    const std::string bytes = foundation::writeBinaryPropertyList(account(NSDictionary::create(idMap(40)))).valueOr({});
    for (const auto& [name, change] : kChanges) {
        SCOPED_TRACE(name);
        Ref<NSDictionary> fh = readBack(bytes);
        ASSERT_TRUE(fh && fh->isCompact());
        auto plain = NSDictionary::create(idMap(40));
        change(*fh);
        change(*plain);
        EXPECT_FALSE(fh->isCompact());
        EXPECT_EQ(fh->count(), plain->count());
        EXPECT_TRUE(foundation::plistEqual(Value(fh), Value(plain)));
        EXPECT_EQ(foundation::writeBinaryPropertyList(account(Value(fh))).valueOr({}),
                  foundation::writeBinaryPropertyList(account(Value(plain))).valueOr({}));
    }
}

// A listing of Box puts its ids into the account's map as one setting per
// id would: a name listed twice keeps the id listed last, ids of other
// folders stay, an id listed anew replaces the old one.
TEST(CompactIds, AListingOfAnIdServiceMergesItsIdsIntoTheMap) {
    const char* kReply = R"({"total_count":4,"entries":[
        {"type":"file","id":"11","name":"b.pdf","size":1},
        {"type":"folder","id":"12","name":"a","size":0},
        {"type":"file","id":"13","name":"b.pdf","size":2},
        {"type":"file","id":"14","name":"Übersicht","size":3}]})";
    const std::string bytes = foundation::writeBinaryPropertyList(Value(NSDictionary::create(idMap(20)))).valueOr({});
    NSDictionary::Map small = {{"/D/a", Value("old")}, {"/E/x", Value("kept")}};
    NSDictionary::Map mixed = small;
    mixed.emplace("/F", Value(std::int64_t{1}));
    struct Case {
        const char* label;
        Value before;  // the account's map before the listing, or none
        bool compactAfter;
    };
    const Case kCases[] = {
        {"none", Value(), true},
        {"plain texts", Value(NSDictionary::create(small)), true},
        {"plain, not all texts", Value(NSDictionary::create(mixed)), false},
        {"read compact", foundation::readPropertyList(bytes).valueOr({}), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        auto acct = NSDictionary::create();
        Ref<NSDictionary> expected = NSDictionary::create();
        if (auto* before = c.before.as<NSDictionary>()) {
            acct->setObjectForKey(Value(before), "fh");
            expected = foundation::plistDeepCopy(c.before).ref<NSDictionary>();
        }
        for (const auto& [path, id] : {std::pair{"/D/b.pdf", "13"}, {"/D/a", "12"}, {"/D/Übersicht", "14"}})
            expected->setObjectForKey(Value(id), path);
        ASSERT_TRUE(bl::parseListing(bl::kBox, std::string_view(kReply), acct.get(), "/D"));
        auto* fh = acct->objectForKey("fh").as<NSDictionary>();
        ASSERT_TRUE(fh);
        EXPECT_EQ(fh->isCompact(), c.compactAfter);
        EXPECT_TRUE(foundation::plistEqual(Value(fh), Value(expected))) << fh->description();
        EXPECT_EQ(bl::identifierForFilename(bl::kBox, acct.get(), "/D", "b.pdf"), "13");
    }
}

}  // namespace
