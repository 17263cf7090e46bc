// Service replies are outside input read inside the mail process: one that
// nests without end, holds an enormous text or millions of empty objects
// lists what it can, or nothing, and never ends the process.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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
                                 reply(d, "[{\"" + d.nameKey + "\":\"a\",\"x\":" + millionDeep + "}]"),
                                 {}},
                                {"unclosed nesting", "{\"" + d.contentsKey + "\":[" + repeat("[", 20000), {}},
                                {"the longest name and one past it",
                                 reply(d, "[" + named(d, longest) + "," + named(d, longest + "n") + "]"),
                                 {shown(longest)}},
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
    expectListings(bl::kBox,
                   {{"an item after them",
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

// Services that page without end: each reply offers one more page.

namespace {

// The reply to the n-th request (from 0) for `address`, whose first is `first`.
using Pager = std::function<std::string(std::size_t n, const std::string& address, const std::string& first)>;

struct Followed {
    std::size_t requests = 0;
    bool stopped = false;  // the reader gave no next page before the ceiling
    bl::BLListingCut cut = bl::BLListingCut::None;
    std::size_t listed = 0;
};

// Asks for every page the reader gives, as the folder list does.
Followed follow(int svc, const Pager& pager, bl::BLListingLimits limits = {}) {
    bl::BLListingReader reader(svc, foundation::NSDictionary::create(), "/", limits);
    // Past every limit: a reader that goes on this far would never stop.
    const std::size_t ceiling = limits.pages + 10;
    Followed f;
    std::string address = reader.firstAddress();
    while (f.requests < ceiling) {
        std::optional<std::string> next = reader.addPage(pager(f.requests++, address, reader.firstAddress()));
        if (!next) {
            f.stopped = true;
            break;
        }
        address = *next;
    }
    f.cut = reader.cut();
    f.listed = reader.takeListing().count();
    return f;
}

// `count` files; the first is named after the page, so that no two pages
// are alike. The others are the same on every page: made once.
class Files {
public:
    Files(int svc, std::size_t count, std::size_t filler = 0) : d_(bl::service[static_cast<std::size_t>(svc)]) {
        if (filler) filler_ = ",\"x\":\"" + std::string(filler, 'x') + "\"";
        for (std::size_t i = 1; i < count; ++i) rest_ += "," + item("f" + std::to_string(i));
    }
    std::string onPage(std::size_t page) const { return "[" + item("p" + std::to_string(page)) + rest_ + "]"; }

private:
    std::string item(const std::string& name) const {
        return "{\"" + d_.nameKey + "\":\"" + name + "\",\"" + *d_.idKey + "\":\"" + name + "\"" + filler_ + "}";
    }
    const bl::BLCloudService& d_;
    std::string filler_;
    std::string rest_;
};

std::string originOf(const std::string& address) {
    return address.substr(0, address.find('/', address.find("://") + 3));
}

// A page in the service's own shape that offers the next one: `more`
// is Box's total, Google Drive's token and SkyDrive's next address path.
std::string pageOf(int svc, const std::string& items, const std::string& more, const std::string& first) {
    switch (svc) {
        case bl::kBox:
            return "{\"total_count\":" + more + ",\"entries\":" + items + "}";
        case bl::kGoogleDrive:
            return "{\"nextPageToken\":\"" + more + "\",\"items\":" + items + "}";
        default:
            return "{\"data\":" + items + ",\"paging\":{\"next\":\"" + originOf(first) + more + "\"}}";
    }
}

// Every page new: Box's total of a billion, a fresh token, a fresh link.
Pager endless(int svc, std::size_t perPage, std::size_t filler = 0) {
    auto files = std::make_shared<Files>(svc, perPage, filler);
    return [=](std::size_t n, const std::string&, const std::string& first) {
        const std::string more = svc == bl::kBox           ? std::string("1000000000")
                                 : svc == bl::kGoogleDrive ? "t" + std::to_string(n)
                                                           : "/v5.0/me/skydrive/files?page=" + std::to_string(n);
        return pageOf(svc, files->onPage(n), more, first);
    };
}

// Tokens and links that come round again (A, B, A); Box's answer to any
// offset is its first page, word for word.
Pager looping(int svc) {
    auto files = std::make_shared<Files>(svc, 2);
    return [=](std::size_t n, const std::string&, const std::string& first) {
        if (svc == bl::kBox) return pageOf(svc, files->onPage(0), "1000000000", first);
        const std::string more = svc == bl::kGoogleDrive
                                     ? (n % 2 ? "B" : "A")
                                     : (n % 2 ? "/v5.0/me/skydrive/files?b" : "/v5.0/me/skydrive/files?a");
        return pageOf(svc, files->onPage(n), more, first);
    };
}

constexpr int kPagingServices[] = {bl::kBox, bl::kGoogleDrive, bl::kSkyDrive};

TEST(ListingHostile, EndlessPagesStopAtThePageLimit) {
    const bl::BLListingLimits limits;
    for (int svc : kPagingServices) {
        SCOPED_TRACE(bl::service[static_cast<std::size_t>(svc)].name);
        Followed f = follow(svc, endless(svc, 1));
        EXPECT_TRUE(f.stopped);
        EXPECT_EQ(f.requests, limits.pages);
        EXPECT_EQ(f.cut, bl::BLListingCut::Pages);
        EXPECT_EQ(f.listed, limits.pages) << "what was read is kept";
    }
}

TEST(ListingHostile, PagesThatComeRoundAgainStop) {
    struct Case {
        int svc;
        std::size_t requests;
        std::size_t listed;
    } cases[] = {
        {bl::kBox, 2, 2},          // the second page is the first again: read once
        {bl::kGoogleDrive, 3, 6},  // A, B, then A again is not asked for
        {bl::kSkyDrive, 3, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[static_cast<std::size_t>(c.svc)].name);
        Followed f = follow(c.svc, looping(c.svc));
        EXPECT_TRUE(f.stopped);
        EXPECT_EQ(f.requests, c.requests);
        EXPECT_EQ(f.cut, bl::BLListingCut::RepeatedPage);
        EXPECT_EQ(f.listed, c.listed);
    }
}

TEST(ListingHostile, ATotalThatGrowsIsHeldToTheFewestAnnounced) {
    // Three entries, says the first page; every later one says more.
    const Files files(bl::kBox, 1);
    Followed f = follow(bl::kBox, [&](std::size_t n, const std::string&, const std::string& first) {
        return pageOf(bl::kBox, files.onPage(n), std::to_string(3 + n * 1000), first);
    });
    EXPECT_TRUE(f.stopped);
    EXPECT_EQ(f.requests, 3u);
    EXPECT_EQ(f.listed, 3u);
    EXPECT_EQ(f.cut, bl::BLListingCut::None) << "as many as announced: complete";
}

TEST(ListingHostile, TheEntriesOfAllPagesAreBounded) {
    // A million, as the folder list has it; fewer for the other kinds of
    // paging, which end the same way.
    bl::BLListingLimits fewer;
    fewer.entries = 10000;
    const struct {
        int svc;
        bl::BLListingLimits limits;
    } cases[] = {{bl::kBox, {}}, {bl::kGoogleDrive, fewer}, {bl::kSkyDrive, fewer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[static_cast<std::size_t>(c.svc)].name);
        Followed f = follow(c.svc, endless(c.svc, 1000), c.limits);
        EXPECT_TRUE(f.stopped);
        EXPECT_EQ(f.requests, c.limits.entries / 1000) << "no page asked for past the limit";
        EXPECT_EQ(f.cut, bl::BLListingCut::Entries);
        EXPECT_EQ(f.listed, c.limits.entries);
    }
    // A single page past the limit is cut to it.
    bl::BLListingLimits few;
    few.entries = 10;
    Followed f = follow(
        bl::kBox,
        [](std::size_t, const std::string&, const std::string&) {
            return "{\"entries\":" + Files(bl::kBox, 25).onPage(0) + "}";
        },
        few);
    EXPECT_EQ(f.requests, 1u);
    EXPECT_EQ(f.cut, bl::BLListingCut::Entries);
    EXPECT_EQ(f.listed, 10u);
}

TEST(ListingHostile, TheBytesOfAllPagesAreBounded) {
    bl::BLListingLimits limits;
    limits.bytes = 4u << 20;
    for (int svc : kPagingServices) {
        SCOPED_TRACE(bl::service[static_cast<std::size_t>(svc)].name);
        Followed f = follow(svc, endless(svc, 1, 64 << 10), limits);
        EXPECT_TRUE(f.stopped);
        EXPECT_EQ(f.cut, bl::BLListingCut::Bytes);
        // The page that would pass the limit is not read.
        EXPECT_EQ(f.requests, 64u);
        EXPECT_EQ(f.listed, 63u);
    }
}

}  // namespace
