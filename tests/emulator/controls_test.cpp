// What tests and scripts steer in the emulator: tokens refused at once,
// failures and hang-ups of the next requests, the request log read in
// parts, and parts of files for resumed downloads.
#include "emulator_fixture.h"

namespace emutest {
namespace {

using simdjson::dom::element;

// 1000 bytes whose every tenth byte tells its place.
std::string digits() {
    // Byte n is the digit n mod 10, so an expected part can be worked out by hand: bytes 995 to
    // 999 are 56789.
    std::string s;
    for (int i = 0; i < 100; ++i) s += "0123456789";
    return s;
}

// Adds a file of known bytes and an empty one to the shared tree, and finds the address under
// which each service serves a file's content.
class ControlsTest : public EmulatorSuite {
protected:
    static void SetUpTestSuite() {
        // The base has to run first, since it sets root_ and starts the emulator. The two files
        // are therefore written while it is already serving, and the tests rely on it finding
        // them.
        EmulatorSuite::SetUpTestSuite();
        writeFile(root_ + "/tree/digits.txt", digits());
        writeFile(root_ + "/tree/empty.txt", "");
    }
    // The address of a root file's content at each service, found through
    // the service's own listing.
    std::string contentPath(int service, const std::string& name) {
        // Rows are indexed by service number, so their order must follow it and service must be 0
        // to 3. An address is before, then the file's id, then after: for Box, /2.0/files/, the
        // id, /content.
        const struct {
            const char* list;
            const char* items;
            const char* nameKey;
            const char* before;
            const char* after;
        } routes[] = {
            {nullptr, nullptr, nullptr, "/1/files/dropbox/", ""},
            {"/2.0/folders/0/items", "entries", "name", "/2.0/files/", "/content"},
            {"/drive/v2/files?q=%27root%27%20in%20parents", "items", "title", "/drive/v2/files/", "?alt=media"},
            {"/v5.0/me/skydrive/files", "data", "name", "/v5.0/", "/content"},
        };
        const auto& r = routes[service];
        // No listing means that the service addresses files by path, so the name itself completes
        // the address.
        if (!r.list) return r.before + name;
        auto listed = get(r.list, emu_->issueTokens(service).access);
        if (!listed) return {};
        simdjson::dom::array items;
        // simdjson's get returns an error code, so a true value means failure here, and !get in
        // the loop below means that the field was read.
        if (json(listed->body)[r.items].get(items)) return {};
        for (element e : items) {
            std::string_view n, id;
            if (!e[r.nameKey].get(n) && n == name && !e["id"].get(id)) return r.before + std::string(id) + r.after;
        }
        // An empty string tells the caller that the name was not in the listing; it must check for
        // this before asking for the file.
        return {};
    }
};

TEST_F(ControlsTest, ExpiredTokensAreRefusedAndRefreshStillWorks) {
    for (const auto& r : kRoutes) {
        SCOPED_TRACE(r.service);
        auto t = emu_->issueTokens(r.service);
        ASSERT_EQ(get(r.account, t.access)->status, 200);
        // Expiry ends the access token only. The refresh token taken before it must still buy a
        // new one, which is what separates this from revoking.
        emu_->expireTokens();
        auto refused = get(r.account, t.access);
        EXPECT_EQ(refused->status, 401);
        EXPECT_TRUE(refused->has_header("WWW-Authenticate"));
        // Tokens given after the expiry are good.
        EXPECT_EQ(get(r.account, emu_->issueTokens(r.service).access)->status, 200);
        if (!r.hasRefresh) continue;
        auto renewed = refresh(r, t.refresh);
        ASSERT_EQ(renewed->status, 200) << renewed->body;
        std::string_view access;
        ASSERT_FALSE(json(renewed->body)["access_token"].get(access));
        EXPECT_EQ(get(r.account, std::string(access))->status, 200);
    }
}

TEST_F(ControlsTest, RevokedTokensAreRefusedAndCannotBeRefreshed) {
    for (const auto& r : kRoutes) {
        // Services without refresh tokens are skipped whole, so their access tokens are not tried
        // after a revocation here.
        if (!r.hasRefresh) continue;
        SCOPED_TRACE(r.service);
        auto t = emu_->issueTokens(r.service);
        // Revoking ends both tokens of the pair: the access token gets 401 and the refresh token
        // 400 with invalid_grant.
        emu_->revokeTokens();
        EXPECT_EQ(get(r.account, t.access)->status, 401);
        auto renewed = refresh(r, t.refresh);
        EXPECT_EQ(renewed->status, 400);
        EXPECT_NE(renewed->body.find("invalid_grant"), std::string::npos) << renewed->body;
        // A new sign-in is welcome.
        auto again = emu_->issueTokens(r.service);
        EXPECT_EQ(get(r.account, again.access)->status, 200);
        EXPECT_EQ(refresh(r, again.refresh)->status, 200);
    }
}

TEST_F(ControlsTest, AnAccessTokenNamesTheServiceThatIssuedItAlsoOnceRevoked) {
    std::string tokens[bl::kServiceCount];
    // One token of each service is taken before expiry and revocation, so the lookups below show
    // that a dead token is still remembered with its service. A token that was never issued gives
    // -1.
    for (int s = 0; s < bl::kServiceCount; ++s) tokens[s] = emu_->issueTokens(s).access;
    emu_->expireTokens();
    emu_->revokeTokens();
    for (int s = 0; s < bl::kServiceCount; ++s) EXPECT_EQ(emu_->tokenService(tokens[s]), s);
    EXPECT_EQ(emu_->tokenService("never-issued"), -1);
    EXPECT_EQ(emu_->tokenService(""), -1);
}

TEST_F(ControlsTest, TheNextRequestsFailWhateverTheirPathThenServeAgain) {
    auto box = emu_->issueTokens(cloudemu::Box).access;
    const struct {
        int status;
        const char* bodyPart;  // in Box's error shape; 401 comes empty as Box sends it
    } cases[] = {{500, "internal_server_error"},
                 {503, "service_unavailable"},
                 {429, "too_many_requests"},
                 {404, "not_found"},
                 {401, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        emu_->failNext(3, c.status);
        for (const char* path : {"/2.0/users/me", "/2.0/folders/0/items", "/no/such/route"}) {
            auto res = get(path, box);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, c.status) << path;
            // The body is checked only on Box's own paths and only where a text is expected; for
            // the unknown route the status alone matters.
            if (*c.bodyPart && std::string(path).rfind("/2.0/", 0) == 0) {
                EXPECT_NE(res->body.find(c.bodyPart), std::string::npos) << res->body;
            }
        }
        // The three paths above used up the count of 3, so this fourth request must be served
        // normally.
        EXPECT_EQ(get("/2.0/users/me", box)->status, 200) << "three failures were asked for, not four";
    }
    // They come before a fault of the path, which then goes on.
    emu_->injectFault("/2.0/users/me", cloudemu::Fault::NotFound);
    // Both are pending on the same path. The counted failure answers first with 502 and is spent;
    // the path's fault then answers 404 twice, which shows that it was neither used up by the
    // first request nor limited to one.
    emu_->failNext(1, 502);
    EXPECT_EQ(get("/2.0/users/me", box)->status, 502);
    EXPECT_EQ(get("/2.0/users/me", box)->status, 404);
    EXPECT_EQ(get("/2.0/users/me", box)->status, 404);
}

TEST_F(ControlsTest, AHangUpClosesTheConnectionBeforeAnyReply) {
    auto box = emu_->issueTokens(cloudemu::Box).access;
    emu_->hangUpNext(2);
    for (const char* path : {"/2.0/users/me", "/api/oauth2/token"}) {
        auto res = get(path, box);
        // The streamed text is evaluated only when the expectation fails, and then res holds a
        // reply, so res->status is never read from an empty result.
        EXPECT_FALSE(res) << path << " answered " << res->status;
        if (!res) {
            // The connection was accepted and then lost while the reply was awaited, hence Read; a
            // host that refuses connections gives Connection instead.
            EXPECT_EQ(res.error(), httplib::Error::Read) << path;
        }
    }
    EXPECT_EQ(get("/2.0/users/me", box)->status, 200);
}

// Unreachable, the emulator refuses connections as a host without a network
// does; reachable again, it answers on its port with the tokens and the log
// it had.
TEST_F(ControlsTest, UnreachableItRefusesConnectionsAndComesBackAsItWas) {
    auto box = emu_->issueTokens(cloudemu::Box).access;
    const int port = emu_->port();
    // The log is shared by the whole suite and has to be emptied for the count of two below to
    // hold.
    emu_->clearRequests();
    ASSERT_EQ(get("/2.0/users/me", box)->status, 200);
    ASSERT_TRUE(emu_->setReachable(false));
    EXPECT_FALSE(emu_->running());
    for (int i = 0; i < 2; ++i) {
        auto refused = get("/2.0/users/me", box);
        EXPECT_FALSE(refused);
        if (!refused) {
            EXPECT_EQ(refused.error(), httplib::Error::Connection);
        }
    }
    ASSERT_TRUE(emu_->setReachable(true).ok());
    // Asking again when it is already reachable must succeed and change nothing.
    ASSERT_TRUE(emu_->setReachable(true));
    // The client was made with the old port in SetUp, so the requests that follow depend on the
    // port staying the same.
    EXPECT_EQ(emu_->port(), port);
    EXPECT_EQ(get("/2.0/users/me", box)->status, 200);
    auto log = emu_->requests();
    // One request before the outage and one after it; the two refused attempts never reached the
    // emulator and leave no entry.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/2.0/users/me");
    EXPECT_EQ(log[1].status, 200);
}

TEST_F(ControlsTest, TheLogIsReadInPartsAndKeepsItsPlaceAcrossAClear) {
    auto box = emu_->issueTokens(cloudemu::Box).access;
    std::uint64_t cursor = 0;
    // Each call returns the entries after the cursor and moves it to the end, so this first one
    // skips what other tests left in the shared log.
    emu_->requestsSince(cursor);  // what came before this test
    EXPECT_TRUE(emu_->requestsSince(cursor).empty());

    get("/2.0/users/me?fields=name", box);
    emu_->failNext(1, 503);
    get("/2.0/folders/0/items", box);
    emu_->hangUpNext(1);
    get("/2.0/users/me", box);
    get("/1/files/dropbox/notes.txt", emu_->issueTokens(cloudemu::Dropbox).access);
    auto part = emu_->requestsSince(cursor);
    // Four requests, four entries, in order: a normal reply, a forced 503, a hang-up and a
    // streamed file. Taking the tokens adds none, since issueTokens is called directly and not
    // over HTTP.
    ASSERT_EQ(part.size(), 4u);
    EXPECT_EQ(part[0].method, "GET");
    // The path is logged without its query.
    EXPECT_EQ(part[0].path, "/2.0/users/me");
    EXPECT_EQ(part[0].status, 200);
    EXPECT_FALSE(part[0].dropped);
    EXPECT_EQ(part[1].status, 503);
    // No status was ever sent for a hang-up, so it is logged as 0 with dropped set.
    EXPECT_EQ(part[2].status, 0);
    EXPECT_TRUE(part[2].dropped);
    EXPECT_EQ(part[3].status, 200) << "a streamed reply";
    EXPECT_TRUE(emu_->requestsSince(cursor).empty());

    // The cursor is deliberately not reset: the next request must still be found after the clear,
    // exactly once.
    emu_->clearRequests();
    client_->Post("/api/oauth2/token", "grant_type=refresh_token", "application/x-www-form-urlencoded");
    part = emu_->requestsSince(cursor);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].method, "POST");
    EXPECT_EQ(part[0].status, 400);
}

TEST_F(ControlsTest, OneRangeOfAFileIsServedAsAPart) {
    const std::string all = digits();
    // An end past the file is cut to the last byte, so 995-5000 gives 995-999, and a suffix of 4
    // gives 996-999. A start at or past 1000, or a suffix of 0, leaves nothing to send and gets
    // 416 with the file's size.
    const struct {
        const char* range;
        int status;
        const char* contentRange;
        std::string body;
    } cases[] = {
        {"bytes=0-", 206, "bytes 0-999/1000", all},
        {"bytes=990-", 206, "bytes 990-999/1000", "0123456789"},
        {"bytes=3-5", 206, "bytes 3-5/1000", "345"},
        {"bytes=995-5000", 206, "bytes 995-999/1000", "56789"},
        {"bytes=-4", 206, "bytes 996-999/1000", "6789"},
        {"bytes=-5000", 206, "bytes 0-999/1000", all},
        {"bytes=999-999", 206, "bytes 999-999/1000", "9"},
        {"bytes=1000-", 416, "bytes */1000", ""},
        {"bytes=5000-6000", 416, "bytes */1000", ""},
        {"bytes=-0", 416, "bytes */1000", ""},
        {"bytes=0-1,5-6", 200, "", all},  // several ranges: the whole file
    };
    for (int service = 0; service < 4; ++service) {
        std::string path = contentPath(service, "digits.txt");
        ASSERT_FALSE(path.empty()) << service;
        auto token = emu_->issueTokens(service).access;
        auto whole = get(path, token);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->status, 200);
        EXPECT_EQ(whole->body, all);
        EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(service) + " " + c.range);
            auto res = client_->Get(path.c_str(), {{"Authorization", "Bearer " + token}, {"Range", c.range}});
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, c.status);
            // A missing header reads as an empty string, so the row for several ranges also checks
            // that a whole reply carries no Content-Range.
            EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
            if (c.status != 416) {
                EXPECT_EQ(res->body, c.body);
                EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.body.size()));
            }
        }
    }
}

TEST_F(ControlsTest, RangesWithoutALengthOnEmptyFilesAndOnRefusals) {
    auto token = emu_->issueTokens(cloudemu::Dropbox).access;
    auto ranged = [&](const std::string& path, const std::string& auth, const char* range) {
        return client_->Get(path.c_str(), {{"Authorization", "Bearer " + auth}, {"Range", range}});
    };
    emu_->setChunkedContent(true);
    auto chunked = ranged("/1/files/dropbox/digits.txt", token, "bytes=20-24");
    // Switched off before the first assertion, because a failed ASSERT leaves the test at once and
    // the emulator is shared.
    emu_->setChunkedContent(false);
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 206);
    EXPECT_EQ(chunked->get_header_value("Content-Range"), "bytes 20-24/1000");
    EXPECT_EQ(chunked->body, "01234");

    auto empty = ranged("/1/files/dropbox/empty.txt", token, "bytes=0-");
    ASSERT_TRUE(empty);
    // An empty file has no byte 0, so even the range from 0 onwards cannot be met.
    EXPECT_EQ(empty->status, 416);
    EXPECT_EQ(empty->get_header_value("Content-Range"), "bytes */0");

    // A refusal is never cut to the range that the request asked for.
    auto refused = ranged("/1/files/dropbox/digits.txt", "not-a-token", "bytes=3-");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_FALSE(refused->has_header("Content-Range"));
    EXPECT_TRUE(json(refused->body)["error"].is_string()) << refused->body;
}

}  // namespace
}  // namespace emutest
