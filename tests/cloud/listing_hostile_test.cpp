// Service replies are outside input read inside the mail process: one that
// nests without end, holds an enormous text or millions of empty objects
// lists what it can, or nothing, and never ends the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/listing.h"
#include "cloud/service.h"
#include "json/hostile_texts.h"

namespace {

using hostile::nestedArrays;
using hostile::nestedObjects;
using hostile::repeat;

// A text with room for the reader's read-ahead, so that it is read in place.
std::string roomy(std::string text) {
    text.reserve(text.size() + 64);
    return text;
}

// A name as the checks show it: a long one cut, with its length.
std::string shown(const std::string& name) {
    return name.size() <= 16 ? name : name.substr(0, 16) + "...(" + std::to_string(name.size()) + ")";
}

struct Read {
    std::vector<std::string> names;  // shown
    bool nextPage = false;
};

Read readReply(int svc, const std::string& body) {
    bl::BLListingReader reader(svc, foundation::NSDictionary::create(), "/");
    Read r;
    r.nextPage = reader.addPage(body).has_value();
    auto listing = reader.finish();
    for (const auto& record : listing->items()) {
        const objc::Value name = record.as<foundation::NSArray>()->objectAtIndex(0);
        r.names.push_back(shown(name.str()));
    }
    return r;
}

TEST(ListingHostile, DeepCrowdedAndLongRepliesOfEveryService) {
    const std::string millionDeep = nestedArrays(1000000);
    const std::string millionEmpty = repeat("{},", 999999) + "{}";
    const std::string longest(1024, 'n');  // the longest name listing.cpp lists
    for (int svc = 0; svc < bl::kServiceCount; ++svc) {
        const bl::BLCloudService& d = bl::service[static_cast<std::size_t>(svc)];
        // A reply of the service's own shape around `contents`.
        auto reply = [&](const std::string& contents) {
            return roomy("{\"" + d.contentsKey + "\":" + contents + "}");
        };
        auto named = [&](const std::string& name) { return "{\"" + d.nameKey + "\":\"" + name + "\"}"; };
        struct Case {
            const char* what;
            std::string body;
            std::vector<std::string> names;
        } cases[] = {
            {"a sane reply", reply("[" + named("a") + "]"), {"a"}},
            {"arrays a million deep", roomy(millionDeep), {}},
            {"objects a million deep", roomy(nestedObjects(1000000)), {}},
            {"contents a million deep", reply(millionDeep), {}},
            {"an item holding a million levels",
             reply("[{\"" + d.nameKey + "\":\"a\",\"x\":" + millionDeep + "}]"), {}},
            {"unclosed nesting", roomy("{\"" + d.contentsKey + "\":[" + repeat("[", 20000)), {}},
            {"a million empty objects", roomy("[" + millionEmpty + "]"), {}},
            {"contents of a million empty objects", reply("[" + millionEmpty + "]"), {}},
            {"one item after a million empty objects", reply("[" + millionEmpty + "," + named("a") + "]"), {"a"}},
            {"the longest name and one past it", reply("[" + named(longest) + "," + named(longest + "n") + "]"),
             {shown(longest)}},
        };
        for (const auto& c : cases) {
            Read r = readReply(svc, c.body);
            EXPECT_EQ(r.names, c.names) << d.name << ": " << c.what;
            EXPECT_FALSE(r.nextPage) << d.name << ": " << c.what;
        }
    }
}

TEST(ListingHostile, ALongPathListsItsLastComponent) {
    const std::string path = "/" + repeat("folder/", 1000) + "a";
    Read r = readReply(bl::kDropbox, roomy(R"({"contents":[{"path":")" + path + R"("}]})"));
    EXPECT_EQ(r.names, std::vector<std::string>{"a"});
}

// 100 MB of text, made once for the whole program.
const std::string& hugeText() {
    static const std::string text(100u << 20, 'x');
    return text;
}

TEST(ListingHostile, AHundredMegabyteText) {
    const bl::BLCloudService& d = bl::service[bl::kBox];
    const std::string items = "{\"" + d.contentsKey + "\":[{\"" + d.nameKey + "\":";
    struct Case {
        const char* what;
        std::string before, after;
        std::vector<std::string> names;
    } cases[] = {
        {"the whole reply", "\"", "\"", {}},
        {"the contents", "{\"" + d.contentsKey + "\":\"", "\"}", {}},
        {"an item's name", items + "\"", "\"}]}", {}},
        {"a key nobody reads", items + "\"a\",\"x\":\"", "\"}]}", {"a"}},
        {"cut short", items + "\"a\",\"x\":\"", "", {}},
    };
    for (const auto& c : cases) {
        std::string body;
        body.reserve(c.before.size() + hugeText().size() + c.after.size() + 64);
        body += c.before;
        body += hugeText();
        body += c.after;
        Read r = readReply(bl::kBox, body);
        EXPECT_EQ(r.names, c.names) << c.what;
        EXPECT_FALSE(r.nextPage) << c.what;
    }
}

}  // namespace
