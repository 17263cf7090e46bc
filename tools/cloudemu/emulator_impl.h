#pragma once
// Internals of the emulator shared by its route files.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cloudemu/emulator.h"
#include "cloudemu/file_tree.h"
#include "cloudemu/token_store.h"

namespace cloudemu {

// What a matching request gets: an error reply with `status`, or its own
// reply cut short as `cut` says (DropMidway, Hangup or None).
struct FaultRule {
    std::string pattern;
    int status;
    Fault cut;
    int times;
};

struct Emulator::Impl {
    Impl(Emulator& o, const std::string& root) : owner(o), tree(root) {}

    Emulator& owner;
    FileTree tree;
    TokenStore tokens;
    std::unique_ptr<httplib::Server> server;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<FaultRule> faults;
    std::vector<std::string> held;  // patterns of the replies kept back
    std::condition_variable heldChanged;
    std::vector<RequestRecord> log;
    std::uint64_t logFirst = 0;  // how many requests came before log[0]

    void handle(const httplib::Request& req, httplib::Response& res);
    FaultRule takeFault(const std::string& path);
    void waitWhileHeld(const std::string& path);
    void hangUp(const httplib::Request& req, httplib::Response& res);
    bool route(const httplib::Request& req, httplib::Response& res, bool dropMidway);

    // sign-in and account (oauth_routes.cpp)
    void authorizePage(int service, const httplib::Request& req, httplib::Response& res);
    void decide(const httplib::Request& req, httplib::Response& res);
    void token(int service, const httplib::Request& req, httplib::Response& res);
    void accountInfo(int service, const httplib::Request& req, httplib::Response& res);
    bool checkClientAndRedirect(int service, const std::string& clientID, const std::string& redirect,
                                std::string& problem) const;

    // storage (storage_routes.cpp, content_routes.cpp)
    void dropboxMetadata(const httplib::Request& req, httplib::Response& res);
    void boxItems(const std::string& id, const httplib::Request& req, httplib::Response& res);
    void googleList(const httplib::Request& req, httplib::Response& res);
    void googleFile(const std::string& id, const httplib::Request& req, httplib::Response& res, bool dropMidway);
    void skydriveFiles(const std::string& id, const httplib::Request& req, httplib::Response& res);
    void boxShare(bool folder, const std::string& id, const httplib::Request& req, httplib::Response& res);
    void dropboxShare(const std::string& path, httplib::Response& res);
    void skydriveLink(const std::string& id, httplib::Response& res);
    // File content, or the part of it that a single `Range: bytes=` asks for.
    void content(int service, const std::string& treePath, const httplib::Request& req, httplib::Response& res,
                 bool dropMidway);

    // Bearer check; on refusal the reply is filled in and false returned.
    bool authorized(int service, const httplib::Request& req, httplib::Response& res);
    void error(int service, int status, httplib::Response& res, const std::string& what = {});
    std::string base() const { return owner.baseURL(); }
};

// helpers (emulator_text.cpp)
std::string percentEncode(const std::string& s);
std::string htmlEscape(const std::string& s);
std::string humanSize(std::uint64_t bytes);
std::string mimeTypeFor(const std::string& name);
// Dates in each service's own format, from seconds since 1970 (UTC).
std::string rfc1123Date(std::time_t t);        // Dropbox
std::string isoDateOffset(std::time_t t);      // Box: 2013-02-04T16:57:52-00:00 style
std::string isoDateMillisZ(std::time_t t);     // Google Drive
std::string isoDateCompactOffset(std::time_t t);  // SkyDrive: +0000
std::map<std::string, std::string> parseForm(const std::string& body);
void setJson(httplib::Response& res, int status, const std::string& json);

}  // namespace cloudemu
