// Sign-in page, the page's decision, code exchange, refresh and account
// information, each in the reply shape of its service.
#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"
#include "cloudemu/service_routes.h"

#include <mutex>
#include <set>

namespace cloudemu {

namespace {

bool isLoopbackRedirect(const std::string& uri) {
    // The desktop clients register the plain loopback address, without a path.
    for (const char* host : {"http://localhost", "http://127.0.0.1"}) {
        std::string h = host;
        if (uri == h) return true;
        if (uri.rfind(h + ":", 0) == 0 && uri.find_first_not_of("0123456789", h.size() + 1) == std::string::npos)
            return true;
    }
    return false;
}

// The title is escaped here but the body goes in as markup, so callers must escape any request or
// option text they put in it.
void htmlPage(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                        "</title></head><body>" + body + "</body></html>\n",
                    "text/html; charset=utf-8");
}

// Keeps a query that the redirect address already has, joining the new one to it with an
// ampersand. The query goes in as it is, so values that need encoding must come encoded.
std::string withQuery(const std::string& uri, const std::string& query) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}

// A second user, for tests of one person signing in after another: the
// sign-in page's "Use another account" link gives a code of this user, and
// the tokens that come from it (and their refreshes) stay this user's. Each
// service's routes know its ids.
AccountHolder holderOf(const Options& options, bool other) {
    if (other) return {"Sam Ward", "sam.ward@example.test", 31415926, true};
    return {options.userName, options.userEmail, options.dropboxUid, false};
}

// The codes and tokens given to the second user, over every emulator of
// the process (they are random, so they never collide).
class OtherUserTokens {
public:
    void add(const std::string& value) {
        // An empty value must stay out of the set: bearerOf gives an empty string when the header
        // is missing or too short, and that would then count as the second user.
        if (value.empty()) return;
        std::lock_guard<std::mutex> g(mutex_);
        values_.insert(value);
    }
    bool has(const std::string& value) const {
        std::lock_guard<std::mutex> g(mutex_);
        return values_.count(value) != 0;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> values_;
};

// Never deleted, so a server thread still running at process exit cannot meet a destroyed set.
// Nothing is taken out of the set either, which lets token() look up a code after redeeming it.
OtherUserTokens& otherUserTokens() {
    static auto* tokens = new OtherUserTokens();
    return *tokens;
}

// Drops the 7 characters of "Bearer " without comparing them; accountInfo calls authorized()
// before relying on the result.
std::string bearerOf(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    return h.size() > 7 ? h.substr(7) : std::string();
}

}  // namespace

// Both authorizePage and decide run this, because decide gets the client and redirect anew from
// its own query. `problem` is written only when the result is false.
bool Emulator::Impl::checkClientAndRedirect(int service, const std::string& clientID, const std::string& redirect,
                                            std::string& problem) const {
    const bl::ServiceIdentity& row = serviceRow(service);
    if (clientID != owner.client(service).id) {
        problem = "The client id is not known to " + std::string(row.displayName) + ".";
        return false;
    }
    // A loopback redirect may carry the port the client listens on.
    bool ok = row.redirectRole == bl::kLoopbackRole.name ? isLoopbackRedirect(redirect)
                                                         : redirect == owner.redirectURI(service);
    if (!ok) {
        problem = "The redirect URI is not registered for this client.";
        return false;
    }
    return true;
}

void Emulator::Impl::authorizePage(int service, const httplib::Request& req, httplib::Response& res) {
    std::string client = req.get_param_value("client_id");
    std::string redirect = req.get_param_value("redirect_uri");
    std::string problem;
    // An unknown client or redirect never gets a redirect: that would make
    // the page an open redirector.
    if (!checkClientAndRedirect(service, client, redirect, problem)) {
        htmlPage(res, 400, "Sign-in error", "<h1>Sign-in error</h1><p id=\"error\">" + htmlEscape(problem) + "</p>");
        return;
    }
    if (req.get_param_value("response_type") != "code") {
        htmlPage(res, 400, "Sign-in error",
                 "<h1>Sign-in error</h1><p id=\"error\">Only response_type=code is supported.</p>");
        return;
    }
    // The links carry all that decide needs, so the page leaves no state on the server. Each value
    // is percent-encoded first, or an ampersand inside the redirect would split the query; the
    // whole address is then HTML-escaped because it lands in an href attribute.
    std::string common = "service=" + std::to_string(service) + "&client_id=" + percentEncode(client) +
                         "&redirect_uri=" + percentEncode(redirect);
    if (req.has_param("state")) common += "&state=" + percentEncode(req.get_param_value("state"));
    std::string allow = htmlEscape("/oauth/decide?" + common + "&decision=allow");
    std::string deny = htmlEscape("/oauth/decide?" + common + "&decision=deny");
    std::string other = htmlEscape("/oauth/decide?" + common + "&decision=allow&user=other");
    std::string name(serviceRow(service).displayName);
    htmlPage(res, 200, name + " sign-in",
             "<h1>" + htmlEscape(name) +
                 "</h1>"
                 "<p>Signed in as <b>" +
                 htmlEscape(owner.options_.userName) + "</b> (" + htmlEscape(owner.options_.userEmail) +
                 ").</p>"
                 "<p>Brimlet would like to read your files and folders.</p>"
                 "<p><a id=\"allow\" href=\"" +
                 allow + "\">Allow</a> <a id=\"deny\" href=\"" + deny +
                 "\">Deny</a></p>"
                 "<p><a id=\"other\" href=\"" +
                 other + "\">Use another account</a></p>");
}

void Emulator::Impl::decide(const httplib::Request& req, httplib::Response& res) {
    int service = std::atoi(req.get_param_value("service").c_str());
    std::string client = req.get_param_value("client_id");
    std::string redirect = req.get_param_value("redirect_uri");
    std::string problem;
    // The number comes from the query, and atoi turns text without digits into 0, so it has to be
    // looked up first: checkClientAndRedirect uses the service's row straight away.
    if (!bl::serviceIdentity(service) || !checkClientAndRedirect(service, client, redirect, problem)) {
        htmlPage(res, 400, "Sign-in error", "<h1>Sign-in error</h1><p id=\"error\">" + htmlEscape(problem) + "</p>");
        return;
    }
    std::string query;
    // Only the exact word "allow" grants access; a missing or different decision is answered as a
    // denial.
    if (req.get_param_value("decision") == "allow") {
        // The code is issued for this service and redirect, and token() hands both to redeemCode
        // again, the redirect then coming from the client's form.
        std::string code = tokens.issueCode(service, redirect);
        if (req.get_param_value("user") == "other") otherUserTokens().add(code);
        query = "code=" + code;
    } else {
        query = "error=access_denied&error_description=" + percentEncode("The user denied access.");
    }
    // Tested by presence rather than by content, so a client that sent an empty state still gets
    // the parameter back.
    if (req.has_param("state")) query += "&state=" + percentEncode(req.get_param_value("state"));
    res.set_redirect(withQuery(redirect, query), 302);
}

void Emulator::Impl::token(int service, const httplib::Request& req, httplib::Response& res) {
    auto form = parseForm(req.body);
    // Only writes the reply; each caller has to return by itself afterwards.
    auto fail = [&](int status, const char* code, const std::string& text) {
        setJson(res, status, JsonObject().str("error", code).str("error_description", text).done());
    };
    const auto& client = owner.client(service);
    if (form["client_id"] != client.id || form["client_secret"] != client.secret) {
        fail(400, "invalid_client", "The client credentials are invalid.");
        return;
    }
    std::string grant = form["grant_type"];
    std::optional<TokenStore::Tokens> issued;
    bool refreshing = false;
    bool otherUser = false;
    if (grant == "authorization_code") {
        // Redeeming comes before issuing, so a refused code leaves no new tokens behind.
        if (!tokens.redeemCode(service, form["code"], form["redirect_uri"])) {
            fail(400, "invalid_grant", "The authorization code is invalid or expired.");
            return;
        }
        issued = tokens.issue(service);
        otherUser = otherUserTokens().has(form["code"]);
    } else if (grant == "refresh_token" && !serviceRow(service).has(bl::kTokensNeverExpire)) {
        issued = tokens.refresh(service, form["refresh_token"]);
        if (!issued) {
            fail(400, "invalid_grant", "The refresh token is invalid or was already used.");
            return;
        }
        refreshing = true;
        otherUser = otherUserTokens().has(form["refresh_token"]);
    } else {
        // Also reached by a refresh_token grant at a service whose tokens never expire, since the
        // condition above leaves those services out.
        fail(400, "unsupported_grant_type", "The grant type is not supported.");
        return;
    }
    // The mark passes from the code to both tokens, and from a refresh token to the pair that
    // replaces it. Without this step the second user would turn into the first at the next
    // exchange or refresh.
    if (otherUser) {
        otherUserTokens().add(issued->access);
        otherUserTokens().add(issued->refresh);
    }
    // False only for a refresh at a service that sends its refresh token once; a code exchange
    // always gives true. It is up to the service's tokenReply to heed it.
    const bool sendRefresh = !(refreshing && serviceRow(service).has(bl::kRefreshTokenSentOnce));
    JsonObject o;
    routesOf(service).tokenReply(o, *issued, holderOf(options(), otherUser), sendRefresh);
    setJson(res, 200, o.done());
}

void Emulator::Impl::accountInfo(int service, const httplib::Request& req, httplib::Response& res) {
    if (!authorized(service, req, res)) return;
    JsonObject o;
    // The bearer token alone decides which user is described, so both users can be signed in at
    // the same time.
    routesOf(service).accountReply(o, holderOf(options(), otherUserTokens().has(bearerOf(req))), *this);
    setJson(res, 200, o.done());
}

}  // namespace cloudemu
