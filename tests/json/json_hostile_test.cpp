// Replies from outside may nest without end, hold one enormous text or
// millions of tiny values: each reads as a value or as an error, never as
// a crash.
#include <gtest/gtest.h>

#include <string>

#include "foundation/collections.h"
#include "foundation/json.h"
#include "json/hostile_texts.h"
#include "json/nesting_depth.h"

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Value;

namespace {

constexpr int kLimit = foundation::kJSONMaxNesting;

using hostile::depthOf;
using hostile::nestedArrays;
using hostile::nestedObjects;
using hostile::repeat;

// Expected for every text that is too deep, whether one level past the limit or a million.
const std::string kTooDeep = "nesting deeper than " + std::to_string(kLimit) + " levels";

// The limit counts all open containers, not just those along the first element: in the wide start
// case kLimit arrays sit inside one more, which makes kLimit + 1. The wrong closer case has 300
// openers and 300 closers, so merely counting brackets would let it through.
TEST(ParseJSONNesting, DeepTextsAreRefusedWithoutCrashing) {
    struct Case {
        const char* what;
        std::string json;
        // 0 is free to mean refused because every accepted text here is a container, and even an
        // empty one measures 1.
        int depth;            // of the value read; 0: refused
        // An empty text is found at position 0 of any message, so those cases accept whatever the
        // parser complains about first.
        std::string because;  // part of the error when refused
    } cases[] = {
        {"arrays at the limit", nestedArrays(kLimit), kLimit, ""},
        {"objects at the limit", nestedObjects(kLimit), kLimit, ""},
        {"arrays one past", nestedArrays(kLimit + 1), 0, kTooDeep},
        {"objects one past", nestedObjects(kLimit + 1), 0, kTooDeep},
        {"past the parser's own limit", nestedArrays(1025), 0, kTooDeep},
        {"arrays a million deep", nestedArrays(1000000), 0, kTooDeep},
        {"objects a million deep", nestedObjects(1000000), 0, kTooDeep},
        {"twenty thousand unclosed", repeat("[", 20000), 0, ""},
        {"deep after a wide start", "[1,{\"a\":[]}," + nestedArrays(kLimit) + "]", 0, kTooDeep},
        {"a few unclosed", repeat("[", 100), 0, ""},
        {"a wrong closer deep down", repeat("[", 300) + "}" + repeat("]", 299), 0, ""},
    };
    for (const auto& c : cases) {
        auto v = foundation::parseJSON(c.json);
        if (c.depth) {
            ASSERT_TRUE(v) << c.what << ": " << v.error().message();
            EXPECT_EQ(depthOf(*v), c.depth) << c.what;
            // What reads back is written back whole.
            EXPECT_EQ(foundation::toJSON(*v), c.json) << c.what;
        } else {
            ASSERT_FALSE(v) << c.what;
            const std::string error = v.error().message();
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_NE(error.find(c.because), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(ToJSON, NestingPastTheLimitIsWrittenAsNull) {
    Value inner = NSArray::create();
    // The empty array is already one level and the loop adds kLimit + 1 more. With a limit of 3, i
    // runs from 1 to 4 and gives 5 levels.
    for (int i = 1; i < kLimit + 2; ++i) inner = NSArray::create({inner});
    // kLimit + 2 levels: below the outermost kLimit only null is written.
    std::string written = foundation::toJSON(inner);
    // With a limit of 3 this would be [[[null]]]: the fourth level becomes null and the fifth
    // vanishes with it.
    EXPECT_EQ(written, repeat("[", kLimit) + "null" + repeat("]", kLimit));
    auto back = foundation::parseJSON(written);
    ASSERT_TRUE(back) << back.error().message();
    // null is no container and adds no depth, so what the writer cuts off stays within what the
    // parser accepts.
    EXPECT_EQ(depthOf(*back), kLimit);
}

TEST(ParseJSONSize, AHundredMegabyteText) {
    // Laid out once, in place; both cases read views of it.
    const std::size_t size = 100u << 20;
    std::string json;
    // The text takes size + 6 bytes, two before the run of x and four after it, so no append has
    // to move a hundred megabytes.
    json.reserve(size + 8);
    json.append("[\"").append(size, 'x').append("\",1]");
    const std::string_view whole = json;
    // Only the final bracket is missing, so the fault shows only after the enormous string has
    // been read.
    auto cut = foundation::parseJSON(whole.substr(0, whole.size() - 1));
    ASSERT_FALSE(cut);
    EXPECT_FALSE(cut.error().message().empty());

    auto v = foundation::parseJSON(whole);
    ASSERT_TRUE(v) << v.error().message();
    auto* a = v->as<NSArray>();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->count(), 2u);
    EXPECT_EQ(a->items()[0].str().size(), size);
    EXPECT_EQ(a->items()[1].toInt(), 1);
}

TEST(ParseJSONSize, AMillionEmptyObjects) {
    // 999999 objects with a comma and a last one without make exactly a million.
    const std::string json = "[" + repeat("{},", 999999) + "{}]";
    auto v = foundation::parseJSON(json);
    ASSERT_TRUE(v) << v.error().message();
    auto* a = v->as<NSArray>();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->count(), 1000000u);
    for (const Value& item : a->items()) {
        auto* d = item.as<NSDictionary>();
        // ASSERT stops at the first bad item, where EXPECT could report a million times.
        ASSERT_TRUE(d && d->map().empty());
    }
}

}  // namespace
