// Sign-in page, the page's decision, code exchange, refresh and account
// information, each in the reply shape of its service.
#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"

#include <mutex>
#include <set>

namespace cloudemu {

namespace {

const char* kNames[4] = {"Dropbox", "Box", "Google Drive", "SkyDrive"};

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

void htmlPage(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                        "</title></head><body>" + body + "</body></html>\n",
                    "text/html; charset=utf-8");
}

std::string withQuery(const std::string& uri, const std::string& query) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}

// A second user, for tests of one person signing in after another: the
// sign-in page's "Use another account" link gives a code of this user, and
// the tokens that come from it (and their refreshes) stay this user's.
struct OtherUser {
    const char* name = "Sam Ward";
    const char* email = "sam.ward@example.test";
    std::int64_t dropboxUid = 31415926;
    const char* ids[4] = {"", "271828182", "209876543210987654321", "3c8ce076ca27823f"};
};

// The codes and tokens given to the second user, over every emulator of
// the process (they are random, so they never collide).
class OtherUserTokens {
public:
    void add(const std::string& value) {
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

OtherUserTokens& otherUserTokens() {
    static auto* tokens = new OtherUserTokens();
    return *tokens;
}

std::string bearerOf(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    return h.size() > 7 ? h.substr(7) : std::string();
}

}  // namespace

bool Emulator::Impl::checkClientAndRedirect(int service, const std::string& clientID, const std::string& redirect,
                                            std::string& problem) const {
    if (clientID != owner.client(service).id) {
        problem = "The client id is not known to " + std::string(kNames[service]) + ".";
        return false;
    }
    bool ok = service == SkyDrive ? redirect == owner.redirectURI(SkyDrive) : isLoopbackRedirect(redirect);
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
        htmlPage(res, 400, "Sign-in error", "<h1>Sign-in error</h1><p id=\"error\">Only response_type=code is supported.</p>");
        return;
    }
    std::string common = "service=" + std::to_string(service) + "&client_id=" + percentEncode(client) +
                         "&redirect_uri=" + percentEncode(redirect);
    if (req.has_param("state")) common += "&state=" + percentEncode(req.get_param_value("state"));
    std::string allow = htmlEscape("/oauth/decide?" + common + "&decision=allow");
    std::string deny = htmlEscape("/oauth/decide?" + common + "&decision=deny");
    std::string other = htmlEscape("/oauth/decide?" + common + "&decision=allow&user=other");
    std::string name = kNames[service];
    htmlPage(res, 200, name + " sign-in",
             "<h1>" + htmlEscape(name) + "</h1>"
             "<p>Signed in as <b>" + htmlEscape(owner.options_.userName) + "</b> (" +
                 htmlEscape(owner.options_.userEmail) + ").</p>"
             "<p>Brimlet would like to read your files and folders.</p>"
             "<p><a id=\"allow\" href=\"" + allow + "\">Allow</a> <a id=\"deny\" href=\"" + deny + "\">Deny</a></p>"
             "<p><a id=\"other\" href=\"" + other + "\">Use another account</a></p>");
}

void Emulator::Impl::decide(const httplib::Request& req, httplib::Response& res) {
    int service = std::atoi(req.get_param_value("service").c_str());
    std::string client = req.get_param_value("client_id");
    std::string redirect = req.get_param_value("redirect_uri");
    std::string problem;
    if (service < 0 || service > 3 || !checkClientAndRedirect(service, client, redirect, problem)) {
        htmlPage(res, 400, "Sign-in error", "<h1>Sign-in error</h1><p id=\"error\">" + htmlEscape(problem) + "</p>");
        return;
    }
    std::string query;
    if (req.get_param_value("decision") == "allow") {
        std::string code = tokens.issueCode(service, redirect);
        if (req.get_param_value("user") == "other") otherUserTokens().add(code);
        query = "code=" + code;
    } else {
        query = "error=access_denied&error_description=" + percentEncode("The user denied access.");
    }
    if (req.has_param("state")) query += "&state=" + percentEncode(req.get_param_value("state"));
    res.set_redirect(withQuery(redirect, query), 302);
}

void Emulator::Impl::token(int service, const httplib::Request& req, httplib::Response& res) {
    auto form = parseForm(req.body);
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
        if (!tokens.redeemCode(service, form["code"], form["redirect_uri"])) {
            fail(400, "invalid_grant", "The authorization code is invalid or expired.");
            return;
        }
        issued = tokens.issue(service);
        otherUser = otherUserTokens().has(form["code"]);
    } else if (grant == "refresh_token" && service != Dropbox) {
        issued = tokens.refresh(service, form["refresh_token"]);
        if (!issued) {
            fail(400, "invalid_grant", "The refresh token is invalid or was already used.");
            return;
        }
        refreshing = true;
        otherUser = otherUserTokens().has(form["refresh_token"]);
    } else {
        fail(400, "unsupported_grant_type", "The grant type is not supported.");
        return;
    }
    if (otherUser) {
        otherUserTokens().add(issued->access);
        otherUserTokens().add(issued->refresh);
    }
    const auto expires = static_cast<std::int64_t>(issued->expiresIn);
    JsonObject o;
    switch (service) {
        case Dropbox:
            o.str("access_token", issued->access).str("token_type", "bearer")
                .str("uid", std::to_string(otherUser ? OtherUser().dropboxUid : owner.options_.dropboxUid));
            break;
        case Box:
            o.str("access_token", issued->access).num("expires_in", expires).raw("restricted_to", "[]")
                .str("refresh_token", issued->refresh).str("token_type", "bearer");
            break;
        case GoogleDrive:
            o.str("access_token", issued->access).str("token_type", "Bearer").num("expires_in", expires);
            if (!refreshing) o.str("refresh_token", issued->refresh);  // Google sends it once
            break;
        default:
            o.str("token_type", "bearer").num("expires_in", expires)
                .str("scope", "wl.basic wl.emails wl.offline_access wl.skydrive")
                .str("access_token", issued->access).str("refresh_token", issued->refresh)
                .str("user_id", "8c8ce076ca27823f");
    }
    setJson(res, 200, o.done());
}

void Emulator::Impl::accountInfo(int service, const httplib::Request& req, httplib::Response& res) {
    if (!authorized(service, req, res)) return;
    const auto& opt = owner.options_;
    const OtherUser second;
    const bool other = otherUserTokens().has(bearerOf(req));
    const std::string userName = other ? second.name : opt.userName;
    const std::string userEmail = other ? second.email : opt.userEmail;
    const std::int64_t dropboxUid = other ? second.dropboxUid : opt.dropboxUid;
    auto id = [&](const char* first) { return std::string(other ? second.ids[service] : first); };
    std::string first = userName.substr(0, userName.find(' '));
    std::string last = userName.find(' ') == std::string::npos ? "" : userName.substr(userName.find(' ') + 1);
    JsonObject o;
    switch (service) {
        case Dropbox:
            // The uid is a number here, not a text.
            o.str("referral_link", base() + "/referrals/emu").str("display_name", userName)
                .num("uid", dropboxUid).str("country", "US")
                .raw("quota_info", JsonObject().num("shared", 0).num("quota", 2147483648LL).num("normal", 0).done())
                .str("email", userEmail);
            break;
        case Box:
            o.str("type", "user").str("id", id("181216415")).str("name", userName).str("login", userEmail)
                .str("created_at", "2012-03-26T15:43:07-07:00").str("modified_at", "2014-04-07T15:12:54-07:00")
                .str("language", "en").num("space_amount", 10737418240LL).num("space_used", 0)
                .num("max_upload_size", 2147483648LL).str("status", "active");
            break;
        case GoogleDrive:
            o.str("id", id("109876543210987654321")).str("email", userEmail).boolean("verified_email", true)
                .str("name", userName).str("given_name", first).str("family_name", last).str("locale", "en");
            break;
        default:
            o.str("id", id("8c8ce076ca27823f")).str("name", userName).str("first_name", first).str("last_name", last)
                .str("link", base() + "/cid-" + id("8c8ce076ca27823f")).str("gender", "")
                .raw("emails", JsonObject().str("preferred", userEmail).str("account", userEmail)
                                   .null("personal").null("business").done())
                .str("locale", "en_US").str("updated_time", "2013-01-14T19:08:48+0000");
    }
    setJson(res, 200, o.done());
}

}  // namespace cloudemu
