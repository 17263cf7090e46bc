/*
 * Signs in to the emulator over HTTP the way a client application and its user would. The tests
 * fetch a service's authorization page, follow one of its links by the link's id, cut the code out
 * of the redirect and post it for tokens, so pageFor, link and exchange each feed the next.
 * Ordinary replies come through the fixture's HTTP client; where the exact percent-encoding of a
 * redirect counts, rawLocation reads the header from a bare socket instead. Tests about expiry and
 * refresh skip the page, take tokens straight from issueTokens and move the emulator's clock
 * rather than wait.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "emulator_fixture.h"

namespace emutest {
namespace {

// The Location header of a reply, exactly as sent: the HTTP client hands it
// back decoded.
std::string rawLocation(int port, const std::string& target) {
    // A failure to open, connect, send or find the header gives an empty string, which then fails
    // the callers' check of how the address starts.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // A server that keeps the connection open would leave recv waiting for ever; after five
    // seconds without data it returns an error and the loop below ends.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // The target goes out as it is, so it must already be encoded. Connection: close has the
        // server end the connection after its reply, which is how the read loop knows that the
        // reply is complete.
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a peer that has gone away into an error return; without it SIGPIPE
        // would end the whole test program. A partial send counts as a failure and leaves the
        // reply empty.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buf[4096];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // The cut drops the line end of the last header, so it is put back: Location may be the last
    // one, and the search for its end below needs a line end to find.
    std::string head = reply.substr(0, reply.find("\r\n\r\n")) + "\r\n";
    // Header names may come in either case, so the name is looked up in a lowered copy. Lowering
    // keeps the length, so the position also fits head, from which the value is taken with its own
    // case: %2F and %2f must stay distinct.
    std::string lower = head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lower.find("\r\nlocation: ");
    if (at == std::string::npos) return {};
    // Twelve is the length of the text searched for: two for the line end, nine for the name with
    // its colon, one for the space.
    at += 12;
    return head.substr(at, head.find("\r\n", at) - at);
}

// An href in HTML writes the ampersands between its parameters as entities; they must be plain
// again before the address is requested. Other entities are left as they are.
std::string unescapeHref(std::string s) {
    for (std::size_t p; (p = s.find("&amp;")) != std::string::npos;) s.replace(p, 5, "&");
    return s;
}

class OAuthTest : public EmulatorSuite {
protected:
    // The address behind the page's link with the given id.
    std::string link(const std::string& page, const std::string& id) {
        // Matches only when href comes straight after id in the tag, so the page's markup has to
        // keep that order. A page without the link gives an empty string, which is how the tests
        // recognise a refusal page.
        auto p = page.find("id=\"" + id + "\" href=\"");
        if (p == std::string::npos) return {};
        // Skips the four characters before the id and the eight after it: for "allow" that is 5 +
        // 12 = 17, the first character of the address.
        p += id.size() + 12;
        return unescapeHref(page.substr(p, page.find('"', p) - p));
    }
    // `stateQuery`: the state parameter as the query carries it.
    std::string pageFor(const ServiceRoutes& r, const std::string& clientID, const std::string& redirect, int* status,
                        const std::string& stateQuery = "&state=st%20%261") {
        // The parameter name is appended directly, so r.authorize must already end where a
        // parameter can start. The client id, redirect and state are not encoded here; the default
        // state is the encoded form of "st &1", whose space and ampersand would break a query if
        // sent back bare.
        std::string path = std::string(r.authorize) + "client_id=" + clientID +
                           "&response_type=code&redirect_uri=" + redirect + "&locale=en" + stateQuery;
        // No reply at all is reported as status 0 with an empty page, so a caller's check of the
        // status fails in an orderly way.
        auto res = client_->Get(path.c_str());
        *status = res ? res->status : 0;
        return res ? res->body : "";
    }
    // Takes the secret from the caller so that a wrong one can be tried; the client id and the
    // redirect address are the service's own, the same as in the authorization request.
    httplib::Result exchange(const ServiceRoutes& r, const std::string& secret, const std::string& code) {
        std::string body = "client_id=" + emu_->client(r.service).id + "&client_secret=" + secret +
                           "&grant_type=authorization_code&redirect_uri=" + emu_->redirectURI(r.service) +
                           "&code=" + code;
        return client_->Post(r.token, body, "application/x-www-form-urlencoded");
    }
};

TEST_F(OAuthTest, AllowRedirectsWithCodeAndStateAndTheCodeWorksOnce) {
    for (const auto& r : kRoutes) {
        SCOPED_TRACE(r.service);
        int status = 0;
        std::string page = pageFor(r, emu_->client(r.service).id, emu_->redirectURI(r.service), &status);
        ASSERT_EQ(status, 200);
        EXPECT_NE(page.find("<html>"), std::string::npos);
        std::string allow = link(page, "allow");
        ASSERT_FALSE(allow.empty()) << page;
        EXPECT_FALSE(link(page, "deny").empty());

        auto res = client_->Get(allow.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 302);
        std::string location = res->get_header_value("Location");
        std::string expectedStart = emu_->redirectURI(r.service) + "?code=";
        ASSERT_EQ(location.rfind(expectedStart, 0), 0u) << location;
        // This client hands the Location back percent-decoded.
        EXPECT_NE(location.find("&state=st &1"), std::string::npos) << location;
        std::string code = location.substr(expectedStart.size(), location.find('&') - expectedStart.size());

        auto wrong = exchange(r, "not-the-secret", code);
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->status, 400);
        EXPECT_NE(wrong->body.find("invalid_client"), std::string::npos);

        // The failed try above used a wrong secret: the code is checked
        // after the client, so it is still good.
        auto ok = exchange(r, emu_->client(r.service).secret, code);
        ASSERT_TRUE(ok);
        ASSERT_EQ(ok->status, 200) << ok->body;
        auto reply = json(ok->body);
        std::string_view access;
        EXPECT_FALSE(reply["access_token"].get(access));
        // Goes both ways: a service with a refresh grant must send the token, and one without must
        // leave the key out.
        EXPECT_EQ(reply["refresh_token"].error() == simdjson::SUCCESS, r.hasRefresh);
        auto info = get(r.account, std::string(access));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->status, 200);

        // The secret is right this time, so the refusal can only come from the code having been
        // spent by the exchange above.
        auto again = exchange(r, emu_->client(r.service).secret, code);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 400);
        EXPECT_NE(again->body.find("invalid_grant"), std::string::npos);
    }
}

TEST_F(OAuthTest, BothDecisionsRedirectWithTheStateExactlyAsGivenPercentEncoded) {
    const struct {
        const char* sent;        // in the authorization request's query
        const char* redirected;  // in the redirect's query
    } cases[] = {
        {"st%20%261", "st%20%261"},
        {"a%2Bb%3Dc%2Fd%3Fe%23f", "a%2Bb%3Dc%2Fd%3Fe%23f"},
        {"%2541", "%2541"},                            // a percent sign, not an escape
        {"%D0%94%D0%BE%D0%BA", "%D0%94%D0%BE%D0%BA"},  // UTF-8
        {"x~y-z_.9", "x~y-z_.9"},                      // unreserved characters as they are
        {"%7e%41%2f", "~A%2F"},                        // the value counts, not its spelling
        {"a+b", "a%2Bb"},                              // a plus is a plus, as a URI's query reads
        {"", ""},
    };
    for (const auto& r : kRoutes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(r.service) + " " + c.sent);
            int status = 0;
            std::string page = pageFor(r, emu_->client(r.service).id, emu_->redirectURI(r.service), &status,
                                       std::string("&state=") + c.sent);
            ASSERT_EQ(status, 200);
            // Both links come from one page, so following the first must not make the second
            // unusable.
            for (const char* decision : {"allow", "deny"}) {
                // The usual client would decode the header, and then %2B and a bare plus could not
                // be told apart.
                std::string location = rawLocation(emu_->port(), link(page, decision));
                ASSERT_EQ(location.rfind(emu_->redirectURI(r.service) + "?", 0), 0u) << decision << " " << location;
                std::string tail = std::string("&state=") + c.redirected;
                // Compares the end of the address, so the state has to be the last parameter. The
                // min keeps the subtraction from wrapping round when the address is shorter than
                // the tail: 10 characters against 15 start at 0, and the comparison fails instead
                // of substr throwing.
                EXPECT_EQ(location.substr(location.size() - std::min(location.size(), tail.size())), tail)
                    << decision << " " << location;
                // The first and the last occurrence are the same one, so the state is sent back
                // once.
                EXPECT_EQ(location.find("state="), location.rfind("state=")) << location;
            }
        }
        int status = 0;
        // A state left out differs from an empty one: the last case above expects a bare "&state="
        // back, while here the word must not appear.
        std::string page = pageFor(r, emu_->client(r.service).id, emu_->redirectURI(r.service), &status, "");
        for (const char* decision : {"allow", "deny"}) {
            std::string location = rawLocation(emu_->port(), link(page, decision));
            EXPECT_EQ(location.rfind(emu_->redirectURI(r.service) + "?", 0), 0u) << location;
            EXPECT_EQ(location.find("state"), std::string::npos) << "no state given, none sent back: " << location;
        }
    }
}

TEST_F(OAuthTest, DenyAndBadRequestsNeverHandOutACode) {
    // The index here, client(1) and service=1 in the address further down must all mean the same
    // service.
    const auto& box = kRoutes[1];
    int status = 0;
    std::string page = pageFor(box, emu_->client(1).id, "http://localhost", &status);
    auto res = client_->Get(link(page, "deny").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    std::string location = res->get_header_value("Location");
    EXPECT_EQ(location.rfind("http://localhost?error=access_denied", 0), 0u) << location;
    EXPECT_NE(location.find("&state=st &1"), std::string::npos);
    EXPECT_EQ(location.find("code="), std::string::npos);

    struct Case {
        const char* name;
        std::string client;
        std::string redirect;
    } cases[] = {
        {"unknown client", "someone-else", "http://localhost"},
        {"foreign redirect", emu_->client(1).id, "http://evil.example/cb"},
        {"loopback with a path", emu_->client(1).id, "http://localhost/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = pageFor(box, c.client, c.redirect, &status);
        EXPECT_EQ(status, 400);
        EXPECT_TRUE(link(p, "allow").empty());
        // Goes to the decision address directly, without the page, so a refusal by the page alone
        // would not pass: the decision has to check the client and the redirect again.
        auto decided = client_->Get(
            ("/oauth/decide?service=1&client_id=" + c.client + "&redirect_uri=" + c.redirect + "&decision=allow")
                .c_str());
        ASSERT_TRUE(decided);
        EXPECT_EQ(decided->status, 400);
        EXPECT_FALSE(decided->has_header("Location"));
    }
}

TEST_F(OAuthTest, TokensExpireAndRefreshAsEachServiceDoes) {
    // Box: a refresh token works once and brings a new one.
    {
        const auto& r = kRoutes[1];
        auto t = emu_->issueTokens(r.service);
        EXPECT_EQ(get(r.account, t.access)->status, 200);
        // After this step the access token is refused while the refresh token issued with it still
        // works.
        emu_->advanceClock(601);
        auto expired = get(r.account, t.access);
        EXPECT_EQ(expired->status, 401);
        EXPECT_TRUE(expired->has_header("WWW-Authenticate"));
        auto renewed = refresh(r, t.refresh);
        ASSERT_EQ(renewed->status, 200) << renewed->body;
        auto reply = json(renewed->body);
        std::string_view access, next;
        ASSERT_FALSE(reply["access_token"].get(access));
        ASSERT_FALSE(reply["refresh_token"].get(next));
        EXPECT_NE(next, t.refresh);
        EXPECT_EQ(get(r.account, std::string(access))->status, 200);
        // The old token is tried before its successor, so this also shows that offering a spent
        // token does not cancel the new one.
        EXPECT_EQ(refresh(r, t.refresh)->status, 400);
        EXPECT_EQ(refresh(r, std::string(next))->status, 200);
    }
    // Google: the refresh answer carries no refresh token; the old one stays good.
    {
        const auto& r = kRoutes[2];
        auto t = emu_->issueTokens(r.service);
        // Two rounds with the same token: if the first had used it up, the second would fail.
        for (int i = 0; i < 2; ++i) {
            auto renewed = refresh(r, t.refresh);
            ASSERT_EQ(renewed->status, 200);
            EXPECT_TRUE(json(renewed->body)["refresh_token"].error());
        }
    }
    // Dropbox: tokens of that era did not expire; it has no refresh grant.
    {
        const auto& r = kRoutes[0];
        auto t = emu_->issueTokens(r.service);
        // Far beyond the step that ended Box's token above, so a shared expiry rule would show
        // here.
        emu_->advanceClock(100000);
        EXPECT_EQ(get(r.account, t.access)->status, 200);
        EXPECT_EQ(refresh(r, t.refresh)->status, 400);
    }
    // A token of one service is no key to another.
    auto box = emu_->issueTokens(cloudemu::Box);
    EXPECT_EQ(get("/v5.0/me", box.access)->status, 401);
}

// The page's "Use another account" link signs in a second user, whose
// tokens, refreshed ones too, name that user; Allow still names the first.
TEST_F(OAuthTest, AnotherAccountLinkSignsInASecondUser) {
    for (const auto& r : kRoutes) {
        SCOPED_TRACE(r.service);
        // The whole sign-in in one step, from the page to the parsed token reply; `which` is the
        // id of the link followed and the only thing that differs between the two users.
        auto signIn = [&](const char* which) {
            int status = 0;
            std::string page = pageFor(r, emu_->client(r.service).id, emu_->redirectURI(r.service), &status);
            auto res = client_->Get(link(page, which).c_str());
            std::string location = res ? res->get_header_value("Location") : "";
            std::string start = emu_->redirectURI(r.service) + "?code=";
            std::string code = location.substr(start.size(), location.find('&') - start.size());
            return json(exchange(r, emu_->client(r.service).secret, code)->body);
        };
        // The account reply is kept as plain text and searched for the user's name, because each
        // service puts the name under a different key.
        auto userOf = [&](std::string_view access) { return get(r.account, std::string(access))->body; };
        std::string_view firstAccess, otherAccess, otherRefresh;
        auto first = signIn("allow");
        ASSERT_FALSE(first["access_token"].get(firstAccess));
        std::string firstUser = userOf(firstAccess);
        auto other = signIn("other");
        ASSERT_FALSE(other["access_token"].get(otherAccess));
        std::string otherUser = userOf(otherAccess);
        EXPECT_NE(firstUser.find("Robin Quill"), std::string::npos) << firstUser;
        EXPECT_NE(otherUser.find("Sam Ward"), std::string::npos) << otherUser;
        EXPECT_EQ(otherUser.find("Robin"), std::string::npos) << otherUser;
        // The rest concerns refreshed tokens, which a service without a refresh grant cannot give.
        if (!r.hasRefresh) continue;
        ASSERT_FALSE(other["refresh_token"].get(otherRefresh));
        // The refresh request names no user, so the emulator has to remember whom the refresh
        // token was issued to.
        auto renewed = refresh(r, std::string(otherRefresh));
        ASSERT_EQ(renewed->status, 200);
        std::string_view renewedAccess;
        ASSERT_FALSE(json(renewed->body)["access_token"].get(renewedAccess));
        EXPECT_NE(userOf(renewedAccess).find("Sam Ward"), std::string::npos);
    }
}

TEST_F(OAuthTest, AccountInformationShapes) {
    // Only the JSON types are checked, not the values. A missing key fails too: simdjson carries
    // the lookup error along, even through a nested lookup, and the type test is then false.
    auto uid = [&](int service, const char* path) { return json(get(path, emu_->issueTokens(service).access)->body); };
    auto dropbox = uid(cloudemu::Dropbox, "/1/account/info");
    EXPECT_TRUE(dropbox["uid"].is_int64());  // a number, not a text
    EXPECT_TRUE(dropbox["display_name"].is_string());
    EXPECT_TRUE(dropbox["email"].is_string());
    auto box = uid(cloudemu::Box, "/2.0/users/me");
    EXPECT_TRUE(box["id"].is_string());
    EXPECT_TRUE(box["login"].is_string());
    auto google = uid(cloudemu::GoogleDrive, "/oauth2/v2/userinfo");
    EXPECT_TRUE(google["id"].is_string());
    EXPECT_TRUE(google["email"].is_string());
    auto sky = uid(cloudemu::SkyDrive, "/v5.0/me");
    EXPECT_TRUE(sky["emails"]["account"].is_string());
    EXPECT_TRUE(sky["id"].is_string());
}

}  // namespace
}  // namespace emutest
