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

// A reply of the service's own shape around `contents`.
std::string reply(const bl::BLCloudService& d, const std::string& contents) {
    return "{\"" + d.contentsKey + "\":" + contents + "}";
}

std::string named(const bl::BLCloudService& d, const std::string& name) {
    return "{\"" + d.nameKey + "\":\"" + name + "\"}";
}

struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> names;
};

void expectListings(int svc, const std::vector<Case>& cases) {
    const std::string& service = bl::service[static_cast<std::size_t>(svc)].name;
    for (const auto& c : cases) {
        Read r = readReply(svc, c.body);
        EXPECT_EQ(r.names, c.names) << service << ": " << c.what;
        EXPECT_FALSE(r.nextPage) << service << ": " << c.what;
    }
}

TEST(ListingHostile, DeepRepliesOfEveryService) {
    const std::string millionDeep = nestedArrays(1000000);
    const std::string millionDeepObjects = nestedObjects(1000000);
    const std::string longest(1024, 'n');  // the longest name listing.cpp lists
    for (int svc = 0; svc < bl::kServiceCount; ++svc) {
        const bl::BLCloudService& d = bl::service[static_cast<std::size_t>(svc)];
        expectListings(svc, {
            {"a sane reply", reply(d, "[" + named(d, "a") + "]"), {"a"}},
            {"arrays a million deep", millionDeep, {}},
            {"objects a million deep", millionDeepObjects, {}},
            {"contents a million deep", reply(d, millionDeep), {}},
            {"an item holding a million levels",
             reply(d, "[{\"" + d.nameKey + "\":\"a\",\"x\":" + millionDeep + "}]"), {}},
            {"unclosed nesting", "{\"" + d.contentsKey + "\":[" + repeat("[", 20000), {}},
            {"the longest name and one past it",
             reply(d, "[" + named(d, longest) + "," + named(d, longest + "n") + "]"), {shown(longest)}},
        });
    }
}

TEST(ListingHostile, AMillionEmptyObjectsForEveryService) {
    const std::string millionEmpty = "[" + repeat("{},", 999999) + "{}]";
    for (int svc = 0; svc < bl::kServiceCount; ++svc) {
        const bl::BLCloudService& d = bl::service[static_cast<std::size_t>(svc)];
        expectListings(svc, {
            {"as the reply", millionEmpty, {}},
            {"as the contents", reply(d, millionEmpty), {}},
        });
    }
    // Empty objects are passed over, not the end of the reading.
    const bl::BLCloudService& box = bl::service[bl::kBox];
    expectListings(bl::kBox, {{"an item after them",
                               reply(box, millionEmpty.substr(0, millionEmpty.size() - 1) + "," + named(box, "a") + "]"),
                               {"a"}}});
}

TEST(ListingHostile, ALongPathListsItsLastComponent) {
    const std::string path = "/" + repeat("folder/", 1000) + "a";
    Read r = readReply(bl::kDropbox, R"({"contents":[{"path":")" + path + R"("}]})");
    EXPECT_EQ(r.names, std::vector<std::string>{"a"});
}

TEST(ListingHostile, AHundredMegabyteText) {
    const bl::BLCloudService& d = bl::service[bl::kBox];
    const std::string items = "{\"" + d.contentsKey + "\":[{\"" + d.nameKey + "\":";
    struct Around {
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
    // Every body 100 MB in one buffer with room for the reader's read-ahead,
    // so that it is read in place, and neither the test nor the parser lays
    // out that much memory more than once.
    const std::size_t size = 100u << 20;
    std::string body;
    body.reserve(size + 64);
    for (const auto& c : cases) {
        body.assign(c.before).append(size - c.before.size() - c.after.size(), 'x').append(c.after);
        Read r = readReply(bl::kBox, body);
        EXPECT_EQ(r.names, c.names) << c.what;
        EXPECT_FALSE(r.nextPage) << c.what;
    }
}

}  // namespace
