#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cloud/account_store.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "foundation/json.h"
#include "foundation/device.h"

namespace {

namespace fs = std::filesystem;

// The status is the exit code, or -1 when popen fails or the child does not exit normally, for
// instance when a signal ends it.
struct Outcome {
    int status;
    std::string out;
};

// A command line of the shell, its error output with the rest.
Outcome runShell(const std::string& cmd) {
    Outcome r{-1, {}};
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The output is read to its end first, because closing the pipe earlier could stop a child
    // that is still writing.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The arguments reach the shell unquoted, so a caller must quote whatever the shell would
// interpret.
Outcome run(const std::string& args) { return runShell(std::string(BRIMLET_TOOL_PATH) + " " + args + " 2>&1"); }

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/brimlet-tool-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name, const std::string& body) {
        std::string p = dir_ + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the body is
        // written out before the tool opens the path.
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }
    std::string dir_;
};

TEST_F(Tool, ListingPrintsStoredEntriesInDisplayOrder) {
    auto box = file("box.json", R"({"entries":[
        {"type":"file","id":"11","name":"file10","size":"5","sha1":"s1","content_modified_at":"2013-02-05T10:12:46-08:00"},
        {"type":"file","id":"12","name":"File2","size":7},
        {"type":"folder","id":"13","name":"Zed \"q\"","content_modified_at":"2013-02-05T18:12:46Z"}]})");
    Outcome r = run("listing box " + box + " --folder /Docs");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "{\"name\":\"Zed "
        "\\\"q\\\"\",\"folder\":true,\"modified\":\"2013-02-05T18:12:46Z\",\"size\":0,\"revision\":false}\n"
        "{\"name\":\"File2\",\"folder\":false,\"modified\":\"1970-01-01T00:00:00Z\",\"size\":7,\"revision\":false}\n"
        "{\"name\":\"file10\",\"folder\":false,\"modified\":\"2013-02-05T18:12:46Z\",\"size\":5,\"revision\":\"s1\"}\n"
        "{\"fh\":{\"/Docs/File2\":\"12\",\"/Docs/Zed \\\"q\\\"\":\"13\",\"/Docs/file10\":\"11\"}}\n");

    auto drive = file("drive.json",
                      R"({"items":[{"title":"a","fileSize":"3","etag":"e","downloadUrl":"https://d/a"}]})");
    r = run("listing gdrive " + drive);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"name\":\"a\",\"folder\":false,\"modified\":\"1970-01-01T00:00:00Z\",\"size\":3,"
              "\"revision\":\"e\",\"url\":\"https://d/a\"}\n{\"fh\":{}}\n");
}

// Every line against the record the browser stores for the same item,
// written through the general JSON writer and the C library's calendar:
// names that need escaping (quotes, controls, text beyond ASCII), and times
// from before 1970 to the last second of year 9999.
TEST_F(Tool, ListingLinesMatchTheStoredRecords) {
    const char* kNames[] = {"plain", "q\\\"uote", "back\\\\slash", "tab\\tand\\nnew", "ctl\\u0001\\u001f",
                            "Übersicht 10", "日本語", "emoji \\ud83d\\ude00", "del\\u007f",
                            // In a long name: at the start, the middle and the end of an eight-byte word.
                            "\\\\ first of a long name", "a long name with a\\ttab", "a long name, quoted late\\\"",
                            "a long name, accented late: é"};
    const long long kTimes[] = {-2208988800LL, -86401,        -1, 0, 59, 951782400, 951868799, 1360059166,
                                4102444800LL,  253402300799LL};
    std::string body = R"({"entries":[)";
    int n = 0;
    for (const char* name : kNames)
        for (long long t : kTimes) {
            std::time_t tt = static_cast<std::time_t>(t);
            std::tm tm{};
            gmtime_r(&tt, &tm);
            char when[40];
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
            if (n) body += ',';
            body += std::string(R"({"type":")") + (n % 3 ? "file" : "folder") + R"(","id":")" + std::to_string(n) +
                    R"(","name":")" + name + " " + std::to_string(n) + R"(","size":)" + std::to_string(n * 1000) +
                    (n % 2 ? R"(,"sha1":"s)" + std::to_string(n) + "\"" : "") + R"(,"content_modified_at":")" + when +
                    "\"}";
            ++n;
        }
    body += "]}";
    auto account = foundation::NSDictionary::create();
    auto listing = bl::parseListing(bl::kBox, body, account.get(), "/");
    ASSERT_EQ(listing->count(), static_cast<std::size_t>(n));
    std::string expected;
    for (const auto& rec : listing->items()) {
        auto* a = rec.as<foundation::NSArray>();
        ASSERT_TRUE(a);
        const double t = a->objectAtIndex(1).as<foundation::NSDate>()->timeIntervalSince1970();
        std::time_t tt = static_cast<std::time_t>(std::floor(t));
        std::tm tm{};
        gmtime_r(&tt, &tm);
        char when[40];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
        objc::Value revision = a->objectAtIndex(3);
        expected += "{\"name\":" + foundation::toJSON(a->objectAtIndex(0)) +
                    ",\"folder\":" + (a->count() < 4 ? "true" : "false") + ",\"modified\":\"" + when +
                    "\",\"size\":" + std::to_string(a->objectAtIndex(2).toInt()) +
                    ",\"revision\":" + (revision.isString() ? foundation::toJSON(revision) : "false") + "}\n";
    }
    expected += "{\"fh\":" + foundation::toJSON(account->objectForKey("fh")) + "}\n";
    Outcome r = run("listing box " + file("many.json", body));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

// Lines longer than the block that output is gathered in, texts that only
// the general writer takes, and a folder whose path needs escapes.
TEST_F(Tool, ListingWritesLongLinesAndEscapedPaths) {
    const std::string longRevision(200000, 'r');
    const std::string body = R"({"entries":[{"type":"file","name":"long","id":"1","sha1":")" + longRevision +
                             R"("},{"type":"file","name":"ctl\u0001","id":"2"},{"type":"file","name":"ok","id":"3"}]})";
    const std::string folder = "/Q\"\xc3\xbc";
    auto line = [](const std::string& name, const std::string& revision) {
        return "{\"name\":" + foundation::toJSON(objc::Value(name)) +
               ",\"folder\":false,\"modified\":\"1970-01-01T00:00:00Z\",\"size\":0,\"revision\":" +
               (revision.empty() ? std::string("false") : foundation::toJSON(objc::Value(revision))) + "}\n";
    };
    auto id = [&](const std::string& name, const char* value) {
        return foundation::toJSON(objc::Value(folder + "/" + name)) + ":\"" + value + "\"";
    };
    // The lines follow the display order, so ctl precedes long although the reply has long first.
    const std::string expected = line("ctl\x01", "") + line("long", longRevision) + line("ok", "") + "{\"fh\":{" +
                                 id("ctl\x01", "2") + "," + id("long", "1") + "," + id("ok", "3") + "}}\n";
    // Single quotes keep the shell from reading the double quote in the folder name as the start
    // of a string.
    Outcome r = run("listing box " + file("long.json", body) + " --folder '" + folder + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

TEST_F(Tool, ListingErrorsAndEmptyReplies) {
    struct Case {
        std::string args;
        int status;
        std::string out;  // expected output, or a part of the error line
    } cases[] = {
        {"listing dropbox " + file("junk", "<html>"), 2, "junk is not a dropbox listing: not JSON"},
        {"listing dropbox " + file("box.json", R"({"entries":[{"type":"file","id":"1","name":"a"}]})"), 2,
         "box.json is not a dropbox listing: no \"contents\" key"},
        {"listing gdrive " + file("list.json", R"([{"items":[]}])"), 2, "not a JSON object"},
        {"listing box " + file("null.json", R"({"entries":null})"), 2, "its \"entries\" is not a list"},
        {"listing skydrive " + file("empty", ""), 2, "empty is not a skydrive listing: not JSON"},
        {"listing dropbox " + file("none.json", R"({"hash":"h","contents":[]})"), 0, ""},
        {"listing skydrive " + file("none2.json", R"({"data":[]})"), 0, "{\"fh\":{}}\n"},
        {"listing box " + file("twice.json", R"({"entries":1,"entries":[]})"), 0, "{\"fh\":{}}\n"},
        {"listing icloud " + file("x", "{}"), 2, "unknown service 'icloud'"},
        {"listing box " + dir_ + "/missing.json", 2, "cannot read"},
        {"listing box " + dir_, 2, "cannot read"},
        {"listing box", 2, "usage"},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (c.status == 0) {
            EXPECT_EQ(r.out, c.out) << c.args;
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ": " << r.out;
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    }
}

// The reply is read in place: one that ends at or just before a page's end
// still has the bytes the parser reads past it, and a pipe, which has no
// size to map, is read as a file is.
TEST_F(Tool, ListingReadsRepliesEndingAtAnyPlaceOfAPage) {
    const std::string reply = R"({"entries":[
        {"type":"file","id":"11","name":"b.pdf","size":5,"sha1":"s1"},
        {"type":"folder","id":"12","name":"Docs"}]})";
    Outcome plain = run("listing box " + file("plain.json", reply));
    // The plain run is checked before it serves as the standard, since padded runs that failed in
    // the same way would match it.
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_NE(plain.out.find("\"name\":\"b.pdf\""), std::string::npos) << plain.out;
    // With pages of 4096 bytes, 4033 ends 63 bytes before the boundary and 8192 at the end of a
    // second page.
    for (std::size_t size : {std::size_t{4096}, std::size_t{4095}, std::size_t{4033}, std::size_t{8192}}) {
        // Spaces after the last brace are legal JSON. The reply must stay shorter than the
        // smallest size, or the subtraction would wrap around.
        std::string padded = reply + std::string(size - reply.size(), ' ');
        std::string path = file("padded" + std::to_string(size) + ".json", padded);
        ASSERT_EQ(fs::file_size(path), size);
        Outcome r = run("listing box " + path);
        EXPECT_EQ(r.status, 0) << size;
        EXPECT_EQ(r.out, plain.out) << size;
        Outcome piped = runShell("cat " + path + " | " + BRIMLET_TOOL_PATH + " listing box /dev/stdin 2>&1");
        EXPECT_EQ(piped.status, 0) << size;
        EXPECT_EQ(piped.out, plain.out) << size;
    }
}

TEST_F(Tool, ConfigShowHidesTokens) {
    std::string saved = foundation::Device::root();
    foundation::Device::setRoot(dir_);
    {
        bl::BLAccountStore store;
        store.loadConfig();
        store.accounts(1)->addObject(objc::Value(foundation::NSDictionary::create(
            {{"token", "SECRET-A"}, {"rtoken", "SECRET-R"}, {"uid", "987"}, {"uname", "Ann"}})));
        ASSERT_TRUE(store.serviceLoadAccountAtIndex(1, 0));
        ASSERT_TRUE(store.saveConfig("/Docs"));
    }
    foundation::Device::setRoot(saved);
    Outcome r = run("config show --device-root " + dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "{\"ci\":0,\"cz\":1,\"z0\":[],\"z1\":[{\"path\":\"/Docs\",\"rtoken\":\"(protected)\","
              "\"token\":\"(protected)\",\"uid\":\"987\",\"uname\":\"Ann\"}],\"z2\":[],\"z3\":[]}\n");

    std::ofstream(dir_ + "/var/mobile/Library/Preferences/com.quorvane.brimlet.plist") << "bplist00garbage";
    r = run("config show --device-root " + dir_);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("not a property list"), std::string::npos) << r.out;
}

// A large listing and map of ids are read back in compact blocks and
// printed from them; a small one is printed from plain objects. The same
// records must read the same either way.
TEST_F(Tool, ConfigShowPrintsCompactListingsAsItPrintsPlainOnes) {
    auto date = [](std::size_t i) { return objc::Value(foundation::NSDate::fromUnix(1.6e9 + double(i) * 61.5)); };
    auto listing = [&](std::size_t n) {
        std::vector<objc::Value> records;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = "file \"" + std::to_string(i) + "\" \xC3\xA9.txt";
            if (i % 5 == 0) {
                records.emplace_back(foundation::NSArray::create({name, date(i), 0}));
            } else {
                records.emplace_back(foundation::NSArray::create({name, date(i), static_cast<long>(i * 1000003),
                                                                  "rev" + std::to_string(i),
                                                                  "https://h/x?a=" + std::to_string(i) + "&b=\\"}));
            }
        }
        return objc::Value(foundation::NSArray::create(records));
    };
    auto ids = [](std::size_t n) {
        auto map = foundation::NSDictionary::create();
        for (std::size_t i = 0; i < n; ++i)
            map->setObjectForKey(objc::Value("id-" + std::to_string(i * 7)), "/A/" + std::to_string(i));
        return objc::Value(map);
    };
    auto show = [&](std::size_t n) {
        std::string saved = foundation::Device::root();
        foundation::Device::setRoot(dir_);
        {
            bl::BLAccountStore store;
            store.loadConfig();
            store.accounts(1)->addObject(objc::Value(foundation::NSDictionary::create(
                {{"token", "SECRET"},
                 {"uid", "1"},
                 {"uname", "Ann"},
                 {"items", objc::Value(foundation::NSDictionary::create({{"/A", listing(n)}}))},
                 {"fh", ids(n)}})));
            EXPECT_TRUE(store.serviceLoadAccountAtIndex(1, 0));
            EXPECT_TRUE(store.saveConfig("/A"));
        }
        foundation::Device::setRoot(saved);
        Outcome r = run("config show --device-root " + dir_);
        EXPECT_EQ(r.status, 0) << r.out;
        fs::remove(dir_ + "/var/mobile/Library/Preferences/com.quorvane.brimlet.plist");
        return r.out;
    };
    // Below the reader's threshold for compact blocks, and well above it.
    const std::string plain = show(12), compact = show(400);
    ASSERT_NE(plain.find("(protected)"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("SECRET"), std::string::npos);
    EXPECT_EQ(compact.find("SECRET"), std::string::npos);
    // Every record and id printed for the small listing appears, the same
    // text, in the large one; and the large one holds all of its own.
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string name = "file \\\"" + std::to_string(i) + "\\\" \xC3\xA9.txt";
        const auto at = plain.find("[\"" + name + "\"");
        ASSERT_NE(at, std::string::npos) << name << "\n" << plain;
        const std::string record = plain.substr(at, plain.find(']', at) - at + 1);
        EXPECT_NE(compact.find(record), std::string::npos) << record;
        const std::string id = "\"/A/" + std::to_string(i) + "\":\"id-" + std::to_string(i * 7) + "\"";
        EXPECT_NE(plain.find(id), std::string::npos) << id;
        EXPECT_NE(compact.find(id), std::string::npos) << id;
    }
    EXPECT_NE(compact.find("\"/A/399\":\"id-2793\""), std::string::npos);
    EXPECT_NE(compact.find("[\"file \\\"399\\\" \xC3\xA9.txt\""), std::string::npos);
    auto parsed = foundation::parseJSON(compact);
    EXPECT_TRUE(parsed) << "the compact configuration prints as JSON";
}

// Before anything is saved there is no file: the configuration the browser
// starts with, and a word on standard error on where it will be.
TEST_F(Tool, ConfigShowOnAFreshDeviceShowsTheEmptyConfiguration) {
    const std::string tool = BRIMLET_TOOL_PATH;
    for (const std::string& root : {dir_, dir_ + "/not-made-yet"}) {
        Outcome r = runShell(tool + " config show --device-root " + root + " 2>/dev/null");
        EXPECT_EQ(r.status, 0) << root;
        EXPECT_EQ(r.out, "{\"z0\":[],\"z1\":[],\"z2\":[],\"z3\":[]}\n") << root;
        Outcome said = runShell(tool + " config show --device-root " + root + " 2>&1 >/dev/null");
        EXPECT_NE(said.out.find("no configuration file yet"), std::string::npos) << said.out;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/not-made-yet"));
}

}  // namespace
