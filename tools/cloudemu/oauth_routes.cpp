// Sign-in page, the page's decision, code exchange, refresh and account
// information, each in the reply shape of its service.
#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"

namespace cloudemu {

namespace {

// Indexed by service number, in the same order as the numbers FileTree uses for its ids, so the
// two must stay in step.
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

// Escapes the title itself but inserts the body as markup, so callers must escape any request or
// account text they put into the body.
void htmlPage(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                        "</title></head><body>" + body + "</body></html>\n",
                    "text/html; charset=utf-8");
}

// Appends with "&" when the address already has a query, so its existing parameters survive.
std::string withQuery(const std::string& uri, const std::string& query) {
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

// Used by both the sign-in page and the decision step. The problem text is set only when the
// result is false. The service must be 0 to 3, because it indexes kNames.
bool Emulator::Impl::checkClientAndRedirect(int service, const std::string& clientID, const std::string& redirect,
                                            std::string& problem) const {
    if (clientID != owner.client(service).id) {
        problem = "The client id is not known to " + std::string(kNames[service]) + ".";
        return false;
    }
    // SkyDrive needs an exact match with the configured address; the other three accept a loopback
    // address on whichever port the client listens.
    bool ok = service == SkyDrive ? redirect == owner.redirectURI(SkyDrive) : isLoopbackRedirect(redirect);
    if (!ok) {
        problem = "The redirect URI is not registered for this client.";
        return false;
    }
    return true;
}

// Checks the request, then shows a page with two links to /oauth/decide. Nothing is stored here:
// the links carry the service, client, redirect and state, and decide() reads them back from its
// own request.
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
    // Values are encoded twice for two readers. A state of "a&b" becomes "a%26b" so that it stays
    // one parameter, and the whole link is then HTML-escaped, which turns the separators into
    // "&amp;" inside the href.
    std::string common = "service=" + std::to_string(service) + "&client_id=" + percentEncode(client) +
                         "&redirect_uri=" + percentEncode(redirect);
    if (req.has_param("state")) common += "&state=" + percentEncode(req.get_param_value("state"));
    std::string allow = htmlEscape("/oauth/decide?" + common + "&decision=allow");
    std::string deny = htmlEscape("/oauth/decide?" + common + "&decision=deny");
    std::string name = kNames[service];
    htmlPage(res, 200, name + " sign-in",
             "<h1>" + htmlEscape(name) + "</h1>"
             "<p>Signed in as <b>" + htmlEscape(owner.options_.userName) + "</b> (" +
                 htmlEscape(owner.options_.userEmail) + ").</p>"
             "<p>Brimlet would like to read your files and folders.</p>"
             "<p><a id=\"allow\" href=\"" + allow + "\">Allow</a> <a id=\"deny\" href=\"" + deny + "\">Deny</a></p>");
}

// Turns the user's choice into a redirect back to the client, with either a code or an error in
// the query.
void Emulator::Impl::decide(const httplib::Request& req, httplib::Response& res) {
    int service = std::atoi(req.get_param_value("service").c_str());
    std::string client = req.get_param_value("client_id");
    std::string redirect = req.get_param_value("redirect_uri");
    std::string problem;
    // The client and redirect are checked again because they come from this request's query, which
    // need not have been made by the sign-in page. The range test must come first, as the check
    // uses the service as an array index.
    if (service < 0 || service > 3 || !checkClientAndRedirect(service, client, redirect, problem)) {
        htmlPage(res, 400, "Sign-in error", "<h1>Sign-in error</h1><p id=\"error\">" + htmlEscape(problem) + "</p>");
        return;
    }
    std::string query;
    // Anything other than "allow", a missing decision included, counts as a refusal.
    if (req.get_param_value("decision") == "allow") {
        // The code is issued for this service and redirect; token() passes both again when it
        // redeems the code.
        query = "code=" + tokens.issueCode(service, redirect);
    } else {
        query = "error=access_denied&error_description=" + percentEncode("The user denied access.");
    }
    // The state goes back on refusal too, so the client can match either answer to its request.
    if (req.has_param("state")) query += "&state=" + percentEncode(req.get_param_value("state"));
    res.set_redirect(withQuery(redirect, query), 302);
}

// Handles both code exchange and refresh. The client's credentials are checked before the grant,
// so a request with a wrong secret does not reach redeemCode and spend the code.
void Emulator::Impl::token(int service, const httplib::Request& req, httplib::Response& res) {
    auto form = parseForm(req.body);
    auto fail = [&](int status, const char* code, const std::string& text) {
        setJson(res, status, JsonObject().str("error", code).str("error_description", text).done());
    };
    const auto& client = owner.client(service);
    // Looking up a missing field yields an empty string, so an absent id or secret is compared as
    // empty text.
    if (form["client_id"] != client.id || form["client_secret"] != client.secret) {
        fail(400, "invalid_client", "The client credentials are invalid.");
        return;
    }
    std::string grant = form["grant_type"];
    // Set on each path that reaches the reply below; the failing branches return first, which is
    // why it can be dereferenced there without a test.
    std::optional<TokenStore::Tokens> issued;
    bool refreshing = false;
    if (grant == "authorization_code") {
        if (!tokens.redeemCode(service, form["code"], form["redirect_uri"])) {
            fail(400, "invalid_grant", "The authorization code is invalid or expired.");
            return;
        }
        issued = tokens.issue(service);
    } else if (grant == "refresh_token" && service != Dropbox) {
        // Dropbox is kept out of this branch, and its reply below carries no refresh token or
        // lifetime, so a Dropbox refresh request ends as an unsupported grant.
        issued = tokens.refresh(service, form["refresh_token"]);
        if (!issued) {
            fail(400, "invalid_grant", "The refresh token is invalid or was already used.");
            return;
        }
        refreshing = true;
    } else {
        fail(400, "unsupported_grant_type", "The grant type is not supported.");
        return;
    }
    const auto expires = static_cast<std::int64_t>(issued->expiresIn);
    JsonObject o;
    // The same tokens are written with different fields and order per service. Even the token type
    // differs in case: Google gets "Bearer", the others "bearer".
    switch (service) {
        case Dropbox:
            o.str("access_token", issued->access).str("token_type", "bearer")
                .str("uid", std::to_string(owner.options_.dropboxUid));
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

// Answers with the configured user in the shape of each service. Ids, dates and quotas are fixed
// values, so repeated calls give the same account.
void Emulator::Impl::accountInfo(int service, const httplib::Request& req, httplib::Response& res) {
    if (!authorized(service, req, res)) return;
    const auto& opt = owner.options_;
    // Splits at the first space: "Ana Maria Lopez" gives "Ana" and "Maria Lopez". Without a space
    // the whole name is the first name and the last name is empty.
    std::string first = opt.userName.substr(0, opt.userName.find(' '));
    std::string last = opt.userName.find(' ') == std::string::npos ? "" : opt.userName.substr(opt.userName.find(' ') + 1);
    JsonObject o;
    switch (service) {
        case Dropbox:
            // The uid is a number here, not a text.
            o.str("referral_link", base() + "/referrals/emu").str("display_name", opt.userName)
                .num("uid", opt.dropboxUid).str("country", "US")
                .raw("quota_info", JsonObject().num("shared", 0).num("quota", 2147483648LL).num("normal", 0).done())
                .str("email", opt.userEmail);
            break;
        case Box:
            o.str("type", "user").str("id", "181216415").str("name", opt.userName).str("login", opt.userEmail)
                .str("created_at", "2012-03-26T15:43:07-07:00").str("modified_at", "2014-04-07T15:12:54-07:00")
                .str("language", "en").num("space_amount", 10737418240LL).num("space_used", 0)
                .num("max_upload_size", 2147483648LL).str("status", "active");
            break;
        case GoogleDrive:
            o.str("id", "109876543210987654321").str("email", opt.userEmail).boolean("verified_email", true)
                .str("name", opt.userName).str("given_name", first).str("family_name", last).str("locale", "en");
            break;
        // SkyDrive. The id matches the user_id that token() sends and the owner part of the
        // SkyDrive item ids, so a client can relate all three.
        default:
            o.str("id", "8c8ce076ca27823f").str("name", opt.userName).str("first_name", first).str("last_name", last)
                .str("link", base() + "/cid-8c8ce076ca27823f").str("gender", "")
                .raw("emails", JsonObject().str("preferred", opt.userEmail).str("account", opt.userEmail)
                                   .null("personal").null("business").done())
                .str("locale", "en_US").str("updated_time", "2013-01-14T19:08:48+0000");
    }
    setJson(res, 200, o.done());
}

}  // namespace cloudemu
