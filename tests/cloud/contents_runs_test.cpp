// A large reply's contents read a run of elements at a time: the runs fall
// only where valid JSON has them, any other shape is read whole, and the
// listing is the one the whole reply gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/contents_runs.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "foundation/collections.h"
#include "foundation/plist.h"
#include "listing_replies.h"

namespace {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;

TEST(ContentsRuns, CutsOnlyBetweenElements) {
    struct Case {
        const char* body;
        std::size_t elements;
        std::vector<std::size_t> cuts;
    } cases[] = {
        {R"({"a":1,"data":[1,2,3]})", 3, {16, 18}},
        {R"({"data":[],"b":[1]})", 0, {}},
        {R"( { "data" : [ "a\",]b" , "c\\" ,{"k":"]["}] , "z":{"data":1}})", 3, {23, 31}},
        {R"({"data":[[1,[2]],{"x":[3,4]}]})", 2, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto runs = bl::contentsRuns(c.body, "data", 0);
        ASSERT_TRUE(runs);
        EXPECT_EQ(runs->elements, c.elements);
        EXPECT_EQ(runs->cuts, c.cuts);
        const std::string_view body(c.body);
        EXPECT_EQ(body[runs->open], '[');
        EXPECT_EQ(body[runs->close], ']');
        for (std::size_t cut : runs->cuts) EXPECT_EQ(body[cut], ',');
    }
    // A run is cut once it reaches the size asked for, not before.
    auto runs = bl::contentsRuns(R"({"data":["aaaa","b","cccc","d"]})", "data", 8);
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->cuts, (std::vector<std::size_t>{19}));
}

TEST(ContentsRuns, LeavesEveryOtherShapeToTheWholeReply) {
    const std::string deep = "{\"data\":[" + std::string(600, '[') + std::string(600, ']') + "]}";
    const char* cases[] = {
        R"([1,2])",
        R"({})",
        R"({"other":[1]})",
        R"({"data":{"a":1}})",
        R"({"data":[1],"data":[2]})",
        R"({"d\u0061ta":[1],"data":[2]})",
        R"({"data":[1,]})",
        R"({"data":[,1]})",
        R"({"data":[1 2]})",
        R"({"data":[1,2})",
        R"({"data":["open]})",
        R"({"data":[1]] )",
        R"({"data" [1]})",
        deep.c_str(),
    };
    for (const char* body : cases) EXPECT_FALSE(bl::contentsRuns(body, "data", 0)) << body;
}

// Elements long enough to be read in blocks, with quotes, escapes and
// brackets inside their strings at every place in a block and across the
// end of one: each element ends where it was made to.
TEST(ContentsRuns, CutsLongElementsWhereverTheirBytesFall) {
    const std::string tricky[] = {R"(\")", R"(\\)", R"(\\\")", "]}", "[{", R"(\\\\\\\\\\\\\\\\)"};
    std::string body = R"({"data":[)";
    std::vector<std::size_t> cuts;
    std::size_t elements = 0;
    for (std::size_t pad = 0; pad < 130; ++pad)
        for (const std::string& t : tricky) {
            if (elements++) {
                cuts.push_back(body.size());
                body += ',';
            }
            body += R"({"n":")" + std::string(pad, 'x') + t + R"(","v":[1,{"w":"]"}],"z":{}})";
        }
    body += "]}";
    auto runs = bl::contentsRuns(body, "data", 0);
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->elements, elements);
    EXPECT_EQ(runs->cuts, cuts);
    EXPECT_EQ(runs->close, body.size() - 2);
    // A long string that an escaped quote leaves open, and a backslash
    // outside any string (read past, as the parser then refuses it).
    const std::string open = R"({"data":[{"a":")" + std::string(100, 'x') + R"(\"}]})";
    EXPECT_FALSE(bl::contentsRuns(open, "data", 0));
    const std::string loose = R"({"data":[{)" + std::string(70, ' ') + R"(\"x":"]"},2]})";
    auto looseRuns = bl::contentsRuns(loose, "data", 0);
    ASSERT_TRUE(looseRuns);
    EXPECT_EQ(looseRuns->elements, 2u);
}

// A reply of `svc` holding `items` after some five thousand fillers, so that it
// is read in runs, and `after` past its contents.
std::string largeReply(int svc, const std::string& items, const std::string& after = "") {
    const bl::BLCloudService& d = bl::service[static_cast<std::size_t>(svc)];
    std::string body = "{\"" + d.contentsKey + "\":[";
    for (int i = 0; body.size() < (std::size_t{5} << 20) / 4; ++i)
        body += "{\"" + d.nameKey + "\":\"filler " + std::to_string(i) + "\",\"pad\":\"" + std::string(200, 'p') +
                "\"},";
    return body + items + "]" + after + "}";
}

// The items of a listing that are not fillers, in display order.
std::vector<objc::Value> withoutFillers(const Ref<NSArray>& listing) {
    std::vector<objc::Value> kept;
    for (std::size_t i = 0; i < listing->count(); ++i) {
        objc::Value record = listing->objectAtIndex(i);
        const std::string name(record.as<NSArray>()->objectAtIndex(0).str());
        if (name.rfind("filler ", 0) != 0) kept.push_back(record);
    }
    return kept;
}

TEST(ContentsRuns, ALargeReplyListsAsTheWholeOneOfEveryService) {
    for (const listing_replies::Reply& r : listing_replies::kEvery) {
        const std::string& key = bl::service[static_cast<std::size_t>(r.service)].contentsKey;
        SCOPED_TRACE(key);
        const std::string small(r.body);
        const std::size_t open = small.find('[', small.find("\"" + key + "\""));
        const std::size_t close = small.rfind(']');
        auto account = NSDictionary::create();
        Ref<NSArray> whole = bl::parseListing(r.service, small, account.get(), "/D");
        Ref<NSArray> inRuns = bl::parseListing(
            r.service, largeReply(r.service, small.substr(open + 1, close - open - 1)), account.get(), "/D");
        std::vector<objc::Value> read = withoutFillers(inRuns);
        ASSERT_EQ(read.size(), whole->count());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(foundation::plistEqual(read[i], whole->objectAtIndex(i))) << i;
    }
}

TEST(ContentsRuns, ARunThatDoesNotParseIsReadWithTheWholeReply) {
    const bl::BLCloudService& box = bl::service[bl::kBox];
    auto names = [](const std::string& body) {
        auto account = NSDictionary::create();
        Ref<NSArray> listing = bl::parseListing(bl::kBox, body, account.get(), "/");
        std::vector<std::string> found;
        for (const objc::Value& r : withoutFillers(listing))
            found.emplace_back(r.as<NSArray>()->objectAtIndex(0).str());
        return std::make_pair(listing->count(), found);
    };
    const std::string a = "{\"type\":\"file\",\"name\":\"a\",\"size\":", b = ",\"id\":\"1\"}";
    // A number past what the parser takes is mended, as in a small reply.
    auto mended = names(largeReply(bl::kBox, a + "1e999" + b));
    EXPECT_EQ(mended.second, std::vector<std::string>{"a"});
    EXPECT_GT(mended.first, 1000u);
    // Anything else that is not JSON lists nothing, wherever it stands.
    EXPECT_EQ(names(largeReply(bl::kBox, a + "tru" + b)).first, 0u);
    EXPECT_EQ(names(largeReply(bl::kBox, a + "1" + b, ",\"x\":")).first, 0u);
    EXPECT_EQ(names(largeReply(bl::kBox, a + "\"\xff\"" + b)).first, 0u);
    // Given twice, the last contents count.
    const std::string twice = largeReply(bl::kBox, a + "1" + b,
                                         ",\"" + box.contentsKey + "\":[{\"type\":\"file\",\"name\":\"z\"}]");
    EXPECT_EQ(names(twice), std::make_pair(std::size_t{1}, std::vector<std::string>{"z"}));
}

TEST(ContentsRuns, ALargeReplyLeavesNoBufferOfItsSizeBehind) {
    const std::string a = "{\"type\":\"file\",\"name\":\"a\",\"size\":", b = ",\"id\":\"1\"}";
    const std::string bodies[] = {
        largeReply(bl::kBox, a + "1" + b),      // read in runs
        largeReply(bl::kBox, a + "1e999" + b),  // read whole, once its runs failed
    };
    for (const std::string& body : bodies) {
        auto account = NSDictionary::create();
        // Read from a view, so that the reader copies it for the parser.
        ASSERT_GT(bl::parseListing(bl::kBox, std::string_view(body), account.get(), "/")->count(), 1000u);
        EXPECT_LT(bl::listingBuffersKept(), body.size());
    }
}

TEST(ContentsRuns, TheKeysAfterALargeContentsStillPage) {
    const std::string body = largeReply(bl::kBox, "{\"type\":\"file\",\"name\":\"a\",\"id\":\"1\"}",
                                        ",\"total_count\":1000000,\"offset\":0");
    bl::BLListingReader reader(bl::kBox, NSDictionary::create(), "/");
    auto next = reader.addPage(body);
    ASSERT_TRUE(next);
    EXPECT_NE(next->find("offset="), std::string::npos) << *next;
}

}  // namespace
