// Replies stay valid JSON whatever bytes a file's name holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "cloudemu/json_writer.h"
#include "emulator_fixture.h"
#include "foundation/collections.h"
#include "foundation/json.h"

namespace emutest {
namespace {

TEST(JsonReply, EveryNameGivesJsonThatReadsBack) {
    // Each byte that is not part of valid UTF-8 becomes its own U+FFFD, the bytes ef bf bd: the
    // sequence cut short has two such bytes and reads back as two of them.
    const struct {
        const char* what;
        std::string name;
        std::string readBack;
    } cases[] = {
        {"plain", "notes.txt", "notes.txt"},
        {"quote, backslash and controls", "a\"b\\c\n\t\x01", "a\"b\\c\n\t\x01"},
        {"accented, in UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"a lone continuation byte", "bad\x80name", "bad\xef\xbf\xbdname"},
        {"bytes of another encoding", "caf\xe9.txt", "caf\xef\xbf\xbd.txt"},
        {"a sequence cut short", "end\xe2\x82", "end\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name goes in twice, once through the object's own string writer and once quoted and
        // placed raw in a list, so both ways of quoting are read back.
        std::string reply = cloudemu::JsonObject()
                                .str("name", c.name)
                                .raw("list", cloudemu::JsonArray().raw(cloudemu::jsonQuote(c.name)).done())
                                .done();
        auto v = foundation::parseJSON(reply);
        auto* dict = v ? v->as<foundation::NSDictionary>() : nullptr;
        ASSERT_NE(dict, nullptr) << foundation::errorText(v) << "\n" << reply;
        EXPECT_EQ(dict->objectForKey("name").str(), c.readBack);
        auto* list = dict->objectForKey("list").as<foundation::NSArray>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->objectAtIndex(0).str(), c.readBack);
    }
}

// Names of ASCII alone are quoted by the emulator itself: byte for byte as
// the platform's writer quotes them, every control character included.
TEST(JsonReply, AsciiIsQuotedAsThePlatformQuotesIt) {
    std::string controls;
    // Zero is left out here and comes in a case of its own below, built with an explicit length of
    // 6 because a plain literal would end at the zero byte.
    for (char c = 1; c < 0x20; ++c) controls += c;
    const std::string cases[] = {
        "",
        "entry 123.pdf",
        "a\"b\\c/d",
        controls,
        std::string("nul\0in", 6),
        "del\x7f end",
        "\"\"\\\\",
        "mixed caf\xc3\xa9 \"x\"\n",
        "bad\x80name",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(cloudemu::jsonQuote(c), foundation::toJSON(objc::Value(c)));
        // Starting from a bracket shows that appending keeps what the string already holds.
        std::string appended = "[";
        cloudemu::appendQuoted(appended, c);
        EXPECT_EQ(appended, "[" + foundation::toJSON(objc::Value(c)));
    }
}

class JsonReplyListing : public EmulatorSuite {};

TEST_F(JsonReplyListing, AFolderWithANameThatIsNotUTF8ListsAsJson) {
    const std::string folder = root_ + "/tree/Odd";
    // The byte e9 alone is not valid UTF-8, and the file system must accept it in a name for this
    // test to run.
    writeFile(folder + "/caf\xe9.txt", "x");
    std::string token = emu_->issueTokens(cloudemu::Dropbox).access;
    auto res = get("/1/metadata/dropbox/Odd?hash=", token);
    // Removed before the first assertion: a failed ASSERT returns at once, and the tree is shared
    // with the suite's other tests.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    simdjson::dom::element reply = json(res->body);
    simdjson::dom::array contents;
    ASSERT_FALSE(reply["contents"].get(contents)) << res->body;
    ASSERT_EQ(contents.size(), 1u);
    std::string_view path;
    ASSERT_FALSE(contents.at(0)["path"].get(path));
    EXPECT_EQ(path, "/Odd/caf\xef\xbf\xbd.txt");
}

}  // namespace
}  // namespace emutest
