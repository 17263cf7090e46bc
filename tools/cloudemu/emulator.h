#pragma once
// A loopback server that speaks the HTTP interfaces of the storage services
// of the identity table (common/service_identity.h) at their documented paths
// and with their reply shapes, over one folder tree on disk. Every host role
// of every service maps to this one server.
//
// Sign-in: an authorization page with Allow and Deny that redirects to the
// redirect URI with a code (or error=access_denied) and the state; code
// exchange and refresh check the client id and secret; access tokens expire
// after `tokenLifetime` (Dropbox's only when asked, as the real ones did not)
// and are then refused with 401; Box's refresh tokens work once.
//
// Uploads and new folders: each service's own requests (routes_<word>.cpp
// tells their shapes). Upload bodies stream to files beside the tree and
// appear in it under their name only once whole; every other body is
// capped at 16 MiB (413).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/service_identity.h"
#include "foundation/result.h"
#include "foundation/result.h"

namespace cloudemu {

// The services are the identity table's; these are its indexes by the names
// the emulator's callers know them by.
inline constexpr bl::ServiceIndex Dropbox = bl::kDropbox;
inline constexpr bl::ServiceIndex Box = bl::kBox;
inline constexpr bl::ServiceIndex GoogleDrive = bl::kGoogleDrive;
inline constexpr bl::ServiceIndex SkyDrive = bl::kSkyDrive;

// The row of a service index; an index that names no service throws
// std::out_of_range, for a service the emulator does not know is a mistake
// of its caller.
const bl::ServiceIdentity& serviceRow(int service);

struct ClientCredentials {
    std::string id;
    std::string secret;
};

// DropMidway sends half of the reply and hangs up (on an upload: takes half
// of the body, then hangs up without a reply); Hangup closes the connection
// before any reply.
enum class Fault { None, Unauthorized, NotFound, ServerError, DropMidway, Hangup };

struct Options {
    std::string root;             // the folder tree served
    double tokenLifetime = 3600;  // seconds
    bool dropboxTokensExpire = false;
    std::uint64_t throttleBytesPerSecond = 0;                  // file content; 0 is full speed
    std::uint64_t uploadThrottleBytesPerSecond = 0;            // upload bodies; 0 is full speed
    bool chunkedContent = false;                               // file content without a length
    std::array<ClientCredentials, bl::kServiceCount> clients;  // empty ones are made at start
    std::string userName = "Robin Quill";
    std::string userEmail = "robin.quill@example.test";
    std::int64_t dropboxUid = 27182818;  // a number in the account reply
};

struct TLSFiles {
    std::string certFile;
    std::string keyFile;
};

struct RequestRecord {
    std::string method;
    std::string path;    // decoded
    std::string target;  // as sent, with the query
    std::string authorization;
    std::string body;
    int status = 0;
    bool dropped = false;  // the connection closed before the whole reply
};

class Emulator {
public:
    explicit Emulator(Options options);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. With TLS files the
    // server speaks HTTPS. Fails saying why when it cannot start.
    foundation::Result<void> start(int port = 0, const TLSFiles* tls = nullptr);
    void stop();
    // Unreachable, the server stops listening, so that connections are
    // refused as on a device without a network; reachable again, it listens
    // on the same port, its tree, tokens, faults and log as they were. Fails
    // when the port cannot be had again, or it never started.
    foundation::Result<void> setReachable(bool reachable);
    bool running() const { return running_; }
    int port() const { return port_; }
    std::string baseURL() const;

    // Host role -> base URL, for every host role of the identity table and
    // "loopback".
    std::map<std::string, std::string> hostSettings() const;
    const ClientCredentials& client(int service) const { return options_.clients.at(serviceRow(service).index); }
    // The redirect URI the service accepts.
    std::string redirectURI(int service) const;
    // What a user needs to point Brimlet at this server, one line per item.
    std::string describeSettings() const;
    // The same as an XML property list: "hosts" (host role to address) and
    // "clients" (a dictionary with "clientID" and "clientSecret" for each
    // service, in the order of the identity table), the
    // two keys of Brimlet's start-up settings that name a cloud.
    std::string settingsPropertyList() const;

    // Faults: a request whose path equals `pattern` (or starts with it when
    // it ends in "*") gets the fault, `times` times (-1: always). A pattern
    // may begin with a method and a space ("POST /x") to match it only.
    void injectFault(const std::string& pattern, Fault fault, int times = -1);
    // The next `count` requests, whatever their path, get an error reply
    // with `status` in their service's shape, or (hangUpNext) a connection
    // closed before any reply; these come before the faults of a path.
    void failNext(int count, int status);
    void hangUpNext(int count);
    void clearFaults();
    // For tests of a client's checks: every reply body of a request of that
    // path goes through `rewrite` (none: as it is). clearFaults removes it.
    using ReplyRewrite = std::function<std::string(const std::string& path, std::string body)>;
    void setReplyRewrite(ReplyRewrite rewrite);
    // A request whose path matches `pattern` (as for faults) gets its reply
    // only once releaseHeld() is called: a reply that comes after others.
    void holdReplies(const std::string& pattern);
    void releaseHeld();
    void setThrottle(std::uint64_t bytesPerSecond) { throttle_ = bytesPerSecond; }
    // How fast upload bodies are taken in; 0 is full speed.
    void setUploadThrottle(std::uint64_t bytesPerSecond) { uploadThrottle_ = bytesPerSecond; }
    void setChunkedContent(bool on) { chunked_ = on; }

    // Tokens, as a completed sign-in would give them; moving the clock.
    struct Tokens {
        std::string access;
        std::string refresh;
    };
    Tokens issueTokens(int service);
    std::string issueCode(int service);
    void advanceClock(double seconds);
    // Every access token given so far is refused (401) from now on, while
    // refresh still works; revoking refuses the refresh tokens too.
    void expireTokens();
    void revokeTokens();
    // The service an access token was issued for (also once it expired or
    // was revoked), or -1 for one this emulator never gave.
    int tokenService(const std::string& accessToken) const;

    std::vector<RequestRecord> requests() const;
    void clearRequests();
    // The requests after the first `cursor` of all received so far (those
    // still kept), oldest first; `cursor` moves past them.
    std::vector<RequestRecord> requestsSince(std::uint64_t& cursor) const;

    struct Impl;

private:
    Options options_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> throttle_{0};
    std::atomic<std::uint64_t> uploadThrottle_{0};
    std::atomic<bool> chunked_{false};
    int port_ = 0;
    bool tls_ = false;
    std::optional<TLSFiles> tlsFiles_;  // to listen again as before
};

// Makes a throwaway certificate authority and a server certificate for
// 127.0.0.1 and localhost in `dir` (ca.pem, server.pem, server.key).
struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};
foundation::Result<TestCertificates> makeTestCertificates(const std::string& dir);

}  // namespace cloudemu
