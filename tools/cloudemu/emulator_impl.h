#pragma once
// Internals of the emulator shared by its route files.
#include <httplib.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cloudemu/emulator.h"
#include "cloudemu/file_tree.h"
#include "cloudemu/token_store.h"
#include "cloudemu/upload_sessions.h"

namespace cloudemu {

// What a matching request gets: an error reply with `status`, or its own
// reply cut short as `cut` says (DropMidway, Hangup or None).
struct FaultRule {
    std::string pattern;
    int status;
    Fault cut;
    int times;
};

class ServiceRoutes;
class UploadBody;
using StreamedUpload = void (*)(Emulator::Impl&, const httplib::Request&, httplib::Response&, UploadBody&);

struct Emulator::Impl {
    Impl(Emulator& o, const std::string& root) : owner(o), tree(root), uploads(root) {}

    Emulator& owner;
    FileTree tree;
    TokenStore tokens;
    UploadStore uploads;
    // Each service's routes, by its index; bound at start.
    std::array<const ServiceRoutes*, bl::kServiceCount> routes{};
    std::unique_ptr<httplib::Server> server;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<FaultRule> faults;
    Emulator::ReplyRewrite rewrite;
    std::vector<std::string> held;  // patterns of the replies kept back
    std::condition_variable heldChanged;
    std::vector<RequestRecord> log;
    std::uint64_t logFirst = 0;  // how many requests came before log[0]

    const Options& options() const { return owner.options_; }
    const ServiceRoutes& routesOf(int service) const { return *routes.at(serviceRow(service).index); }

    void handle(const httplib::Request& req, httplib::Response& res);
    void record(RequestRecord r);
    // Requests with a body, uploads streamed (upload_dispatch.cpp).
    void handleWithBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    void handleUpload(int service, StreamedUpload upload, const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader);
    // An upload whose token is refused is answered before its body comes.
    int expectContinue(const httplib::Request& req, httplib::Response& res);
    FaultRule takeFault(const std::string& method, const std::string& path);
    // The reply body after the test's rewrite, if one is set.
    std::string rewritten(const std::string& path, std::string body) const;
    void waitWhileHeld(const std::string& path);
    void hangUp(const httplib::Request& req, httplib::Response& res);
    bool route(const httplib::Request& req, httplib::Response& res, bool dropMidway);
    // The service whose path a request has, or -1.
    int serviceOfPath(const std::string& path) const;

    // sign-in and account (oauth_routes.cpp)
    void authorizePage(int service, const httplib::Request& req, httplib::Response& res);
    void decide(const httplib::Request& req, httplib::Response& res);
    void token(int service, const httplib::Request& req, httplib::Response& res);
    void accountInfo(int service, const httplib::Request& req, httplib::Response& res);
    bool checkClientAndRedirect(int service, const std::string& clientID, const std::string& redirect,
                                std::string& problem) const;

    // File content, or the part of it that a single `Range: bytes=` asks for
    // (content_routes.cpp).
    void content(int service, const std::string& treePath, const httplib::Request& req, httplib::Response& res,
                 bool dropMidway);

    // Bearer check; on refusal the reply is filled in and false returned.
    bool authorized(int service, const httplib::Request& req, httplib::Response& res);
    // An error reply in the service's shape; a plain one for no service (-1).
    void error(int service, int status, httplib::Response& res, const std::string& what = {});
    std::string base() const { return owner.baseURL(); }
};

// helpers (emulator_text.cpp)
std::string percentEncode(const std::string& s);
std::string htmlEscape(const std::string& s);
std::string humanSize(std::uint64_t bytes);
std::string mimeTypeFor(const std::string& name);
// A date, from seconds since 1970 (UTC), in a service's style.
std::string serviceDate(bl::DateStyle style, std::time_t t);
std::map<std::string, std::string> parseForm(const std::string& body);
// A numeric query parameter, capped at `max`; `fallback` when missing or
// negative.
std::size_t paramSize(const httplib::Request& req, const char* name, std::size_t fallback, std::size_t max);
bool startsWith(const std::string& s, std::string_view prefix);
bool endsWith(const std::string& s, std::string_view suffix);
void setJson(httplib::Response& res, int status, const std::string& json);

}  // namespace cloudemu
