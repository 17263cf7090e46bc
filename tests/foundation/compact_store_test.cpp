// The blocks behind compact arrays and dictionaries give back exactly what
// went in, at the edges of their encodings too, and a property list read
// into them is written out byte for byte as before.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "foundation/plist.h"

namespace {

using foundation::NSArray;
using foundation::NSDate;
using foundation::PlainField;
using foundation::PlainRecords;
using foundation::TextPairs;
using objc::Value;
using Kind = PlainField::Kind;

// These four build a field of one kind and leave the members that kind does not use empty or zero.
PlainField text(std::string_view s) { return {Kind::Text, s, 0, 0}; }
PlainField integer(std::int64_t i) { return {Kind::Integer, {}, i, 0}; }
PlainField date(double d) { return {Kind::Date, {}, 0, d}; }
// A truth value has no member of its own; it travels in integer as 0 or 1, which is why sameField
// and the listing test below read it with != 0.
PlainField truth(bool b) { return {Kind::Bool, {}, b, 0}; }

// These strings must stay above kRecords, whose initialiser reads them: globals in one file are
// built in the order they are defined.
const std::string kLong(200, 'x');  // a length past one byte of the length
const std::string k63(63, 'y');     // the first length that needs a length after the tag
const std::string k62(62, 'z');     // the last one that fits in the tag
// The length is given because a plain literal would end at the NUL and leave just "a".
const std::string kNul("a\0b", 3);

// Each record of fields at an edge of the encoding.
const std::vector<std::vector<PlainField>> kRecords = {
    {text(""), text(k62), text(k63), text(kLong), text(kNul)},
    {integer(0), integer(1), integer(-1), integer(127), integer(-128), integer(1L << 40)},
    {integer(std::numeric_limits<std::int64_t>::max()), integer(std::numeric_limits<std::int64_t>::min())},
    {date(0), date(-0.0), date(4e8 + 3), date(0.1), date(-1e300), date(std::numeric_limits<double>::denorm_min())},
    {truth(true), truth(false), text("Ü日本")},
    {},
    {text("a"), integer(2), date(3), truth(true), text("b"), integer(-5), date(7.5), truth(false)},
};

// Compares only the member that belongs to the kind, so whatever a store leaves in the others does
// not matter.
bool sameField(const PlainField& a, const PlainField& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::Text:
            return a.text == b.text;
        case Kind::Integer:
            return a.integer == b.integer;
        case Kind::Bool:
            // Any nonzero integer counts as true, so a store need not give back exactly 1.
            return (a.integer != 0) == (b.integer != 0);
        case Kind::Date:
            // Compares bits, because == takes 0.0 and -0.0 as equal and would miss a lost sign.
            // kRecords holds both.
            return std::bit_cast<std::uint64_t>(a.date) == std::bit_cast<std::uint64_t>(b.date);
    }
    // Reached only with a kind outside the four cases, which counts as different.
    return false;
}

TEST(PlainRecords, GiveBackEveryFieldAsItWentIn) {
    PlainRecords store;
    for (const auto& r : kRecords) {
        // A record is opened first and its fields are then added to it. The sixth record gets
        // none, so an empty record must still be counted and keep its index.
        ASSERT_TRUE(store.beginRecord());
        for (const auto& f : r) ASSERT_TRUE(store.add(f));
    }
    // Reading starts only after shrink, so the checks below also show that it loses nothing.
    store.shrink();
    ASSERT_EQ(store.count(), kRecords.size());
    for (std::size_t i = 0; i < kRecords.size(); ++i) {
        // fields() writes into the caller's array, which therefore needs room for the most a
        // record can hold; the return value says how many entries are filled.
        PlainField out[PlainRecords::kMaxFields];
        ASSERT_EQ(store.fields(i, out), kRecords[i].size()) << "record " << i;
        for (std::size_t k = 0; k < kRecords[i].size(); ++k)
            EXPECT_TRUE(sameField(out[k], kRecords[i][k])) << "record " << i << " field " << k;
    }
    // Record 4 holds true, false and a text outside ASCII. element() must build an ordinary array
    // from it, with true as a truth value and not as the number 1.
    const Value element = store.element(4);
    auto* made = element.as<NSArray>();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->count(), 3u);
    EXPECT_EQ(made->objectAtIndex(0), Value(true));
    EXPECT_EQ(made->objectAtIndex(2).str(), "Ü日本");
}

TEST(PlainRecords, RefuseAFieldPastTheMostARecordHoldsOrBeforeARecord) {
    PlainRecords store;
    // No record is open yet, so the field has nowhere to go.
    EXPECT_FALSE(store.add(integer(1)));
    ASSERT_TRUE(store.beginRecord());
    for (std::size_t k = 0; k < PlainRecords::kMaxFields; ++k) ASSERT_TRUE(store.add(integer(static_cast<int>(k))));
    // The refusal must leave the store usable: the full record keeps its kMaxFields fields, and
    // the next record starts from empty and takes the same value.
    EXPECT_FALSE(store.add(integer(9)));
    ASSERT_TRUE(store.beginRecord());
    EXPECT_TRUE(store.add(integer(9)));
    PlainField out[PlainRecords::kMaxFields];
    EXPECT_EQ(store.fields(0, out), PlainRecords::kMaxFields);
    EXPECT_EQ(store.fields(1, out), 1u);
}

TEST(TextPairs, GiveBackKeysAndValuesAndFindEachKey) {
    // The pairs stand in ascending byte order, as add() demands: the empty key first, then "a",
    // then "a" followed by a NUL, then the runs of x and y, and "zz" last. Both a key and a value
    // go past 63 bytes.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"", "empty key"},   {"a", ""},    {"a\0b" + std::string(1, '\0'), kNul},
        {kLong, "long key"}, {k63, kLong}, {"zz", "last"}};
    TextPairs block;
    for (const auto& [k, v] : pairs) ASSERT_TRUE(block.add(k, v)) << k;
    block.shrink();
    ASSERT_EQ(block.count(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(block.key(i), pairs[i].first);
        EXPECT_EQ(block.value(i), pairs[i].second);
        EXPECT_EQ(block.find(pairs[i].first), i);
    }
    // A miss is reported as count(), one past the last index. "b" would fall between two keys and
    // "zzz" after the last, so both ways of missing are tried.
    EXPECT_EQ(block.find("b"), block.count());
    EXPECT_EQ(block.find("zzz"), block.count());
    // A key must be greater than the last one added. "zz" equals it and "m" sorts before it; both
    // are refused, and the count below shows that neither left a trace.
    EXPECT_FALSE(block.add("zz", "again"));
    EXPECT_FALSE(block.add("m", "out of order"));
    EXPECT_EQ(block.count(), pairs.size());
}

TEST(CompactBlocks, AListingAtTheEdgesIsReadCompactlyAndWrittenOutByteForByte) {
    // Enough records to be held compactly; every edge record repeated.
    auto listing = NSArray::create();
    // Four copies of the seven edge records make 28 records.
    for (int copy = 0; copy < 4; ++copy)
        for (const auto& r : kRecords) {
            std::vector<Value> items;
            for (const auto& f : r) switch (f.kind) {
                    case Kind::Text:
                        items.emplace_back(f.text);
                        break;
                    case Kind::Integer:
                        items.emplace_back(f.integer);
                        break;
                    case Kind::Bool:
                        // The comparison makes a bool, so the value goes in as a truth value;
                        // passing f.integer itself would make it a number and change the property
                        // list.
                        items.emplace_back(f.integer != 0);
                        break;
                    case Kind::Date:
                        items.emplace_back(NSDate::create(f.date));
                        break;
                }
            listing->addObject(Value(NSArray::create(std::move(items))));
        }
    auto first = foundation::writeBinaryPropertyList(Value(listing));
    ASSERT_TRUE(first);
    auto read = foundation::readPropertyList(*first);
    ASSERT_TRUE(read);
    auto* back = read->as<NSArray>();
    ASSERT_NE(back, nullptr);
    // Without this check the test could pass on ordinary arrays and say nothing about the compact
    // blocks.
    EXPECT_TRUE(back->isCompact());
    auto second = foundation::writeBinaryPropertyList(*read);
    ASSERT_TRUE(second);
    // The first bytes came from ordinary arrays and the second from the compact form, so equal
    // bytes show that kinds, order and values all survived.
    EXPECT_EQ(*second, *first);
    EXPECT_TRUE(foundation::plistEqual(*read, Value(listing)));
}

}  // namespace
