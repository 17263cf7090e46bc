#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/collections.h"
#include "foundation/json.h"

using foundation::NSArray;
using foundation::NSData;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Value;

namespace {

// A text that tells every value kind apart.
std::string kinds(const Value& v) {
    const auto& s = v.storage();
    if (v.isNil()) return "nil";
    // get_if matches the stored type exactly and converts nothing, so true, 1 and 1.0 come out as
    // true, i1 and d1.000000.
    if (auto* b = std::get_if<bool>(&s)) return *b ? "true" : "false";
    if (auto* i = std::get_if<std::int64_t>(&s)) return "i" + std::to_string(*i);
    if (auto* u = std::get_if<std::uint64_t>(&s)) return "u" + std::to_string(*u);
    if (auto* d = std::get_if<double>(&s)) return "d" + std::to_string(*d);
    if (auto* str = std::get_if<std::string>(&s)) return "'" + *str + "'";
    if (auto* a = v.as<NSArray>()) {
        std::string out = "[";
        for (auto& x : a->items()) out += kinds(x) + " ";
        return out + "]";
    }
    if (auto* d = v.as<NSDictionary>()) {
        std::string out = "{";
        for (auto& [k, x] : d->map()) out += k + ":" + kinds(x) + " ";
        return out + "}";
    }
    return "?";
}

// Integers up to 2^63 - 1 read as signed, from 2^63 to 2^64 - 1 as unsigned, and beyond either end
// of the 64-bit range as doubles, with the loss of digits seen in the expected text. A fraction or
// exponent always gives a double, even for 1e3. Of two equal keys the last wins. A null member is
// left out of its dictionary, while a null array element stays as nil and keeps its place.
TEST(ParseJSON, ValuesOfEveryKind) {
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"a":[1,-2,3.5,true,false,null,"x"],"b":{"c":{"d":[]}},"e":{}})",
         "{a:[i1 i-2 d3.500000 true false nil 'x' ] b:{c:{d:[] } } e:{} }"},
        {R"("\u00e9\u65e5\ud83d\ude00 \"q\" \\ \n")", "'\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80 \"q\" \\ \n'"},
        {"9223372036854775807", "i9223372036854775807"},
        {"-9223372036854775808", "i-9223372036854775808"},
        {"9223372036854775808", "u9223372036854775808"},
        {"18446744073709551615", "u18446744073709551615"},
        {"123456789012345678901234567890", "d123456789012345677877719597056.000000"},
        {"[-123456789012345678901234567890, 1]", "[d-123456789012345677877719597056.000000 i1 ]"},
        {"1e3", "d1000.000000"},
        {"[33333333333333331968.0, 0.5]", "[d33333333333333331968.000000 d0.500000 ]"},
        {"  [ ]  ", "[]"},
        {R"({"k":1,"k":2})", "{k:i2 }"},
        {R"({"gone":null,"kept":0})", "{kept:i0 }"},
        {"null", "nil"},
    };
    for (const auto& c : cases) {
        auto v = foundation::parseJSON(c.json);
        // Asks whether parsing succeeded, not whether there is a value: the text null succeeds and
        // holds nil.
        ASSERT_TRUE(v) << c.json << ": " << v.error().message();
        EXPECT_EQ(kinds(*v), c.expected) << c.json;
    }
}

TEST(ParseJSON, GarbageGivesNilAndAnError) {
    const char* cases[] = {"",
                           "{",
                           "[1,2",
                           "{\"a\" 1}",
                           "tru",
                           "nul",
                           "[1] x",
                           "01",
                           "1.",
                           "\"\\x\"",
                           "{\"a\":1,}",
                           "[\"\xff\"]",
                           "123456789012345678901234567890.5.5",
                           "-",
                           "--1",
                           "123456789012345678901234567890 1",
                           "[123456789012345678901234567890 1]"};
    for (const char* json : cases) {
        auto v = foundation::parseJSON(json);
        ASSERT_FALSE(v) << json;
        EXPECT_FALSE(v.error().message().empty()) << json;
    }
}

TEST(ToJSON, EscapesAndRoundTrips) {
    // The keys are given as z, a, m and written as a, m, z, so the output can be compared as text.
    // 2.0 keeps its fraction when written; as a bare 2 it would read back as an integer and fail
    // the last check.
    auto d = NSDictionary::create({
        {"z", NSArray::create({1, -1, std::numeric_limits<uint64_t>::max(), 2.0, 0.1, true, Value()})},
        {"a", "quote \" backslash \\ tab \t nl \n ctl \x01 caf\xc3\xa9"},
        {"m", NSDictionary::create()},
    });
    std::string json = foundation::toJSON(d);
    EXPECT_EQ(json,
              "{\"a\":\"quote \\\" backslash \\\\ tab \\t nl \\n ctl \\u0001 caf\xc3\xa9\","
              "\"m\":{},\"z\":[1,-1,18446744073709551615,2.0,0.1,true,null]}");
    auto back = foundation::parseJSON(json);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(kinds(*back), kinds(d));
}

// Infinity and NaN have no JSON form. The three bytes of hi! make four base64 characters without
// padding, and dates count from the start of 2001. A stray 0xff byte is replaced by U+FFFD here,
// while the parser refuses the same byte in its input.
TEST(ToJSON, NonJSONValues) {
    struct Case {
        Value v;
        const char* expected;
    } cases[] = {
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
        {NSData::create("hi!"), "\"aGkh\""},
        {NSDate::create(0), "\"2001-01-01T00:00:00Z\""},
        {"bad \xff utf8", "\"bad \xef\xbf\xbd utf8\""},
    };
    for (const auto& c : cases) EXPECT_EQ(foundation::toJSON(c.v), c.expected);
}

}  // namespace
