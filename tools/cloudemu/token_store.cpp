/*
 * Issues and checks the emulated services' codes and tokens, all kept in maps guarded by one
 * mutex. A sign-in runs from issueCode through redeemCode to issue; check then judges the access
 * token, and refresh trades the refresh token for a new one. Expiry times are absolute values of
 * now(), so advance ages everything outstanding at once. The mutex is not recursive: a method
 * holding it must not call another that locks it.
 */
#include "cloudemu/token_store.h"

#include "cloudemu/emulator.h"

#include <chrono>
#include <limits>
#include <random>

namespace cloudemu {

namespace {
constexpr double kCodeLifetime = 600;
}

// The distribution includes its upper bound: 62 characters plus the closing zero make a size of
// 63, and 63 - 2 = 61 is the last character's index. Each thread has its own generator, so calls
// need no lock for it.
std::string TokenStore::randomToken(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += alphabet[pick(rng)];
    return s;
}

// Affects tokens issued from now on; those already out keep the expiry time fixed by issue.
void TokenStore::setLifetime(double seconds) {
    std::lock_guard<std::mutex> g(mutex_);
    lifetime_ = seconds;
}

double TokenStore::lifetime() const {
    std::lock_guard<std::mutex> g(mutex_);
    return lifetime_;
}

void TokenStore::setDropboxExpires(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    dropboxExpires_ = on;
}

void TokenStore::advance(double seconds) {
    std::lock_guard<std::mutex> g(mutex_);
    offset_ = offset_.load() + seconds;
}

// Takes no lock, as `offset_` is atomic, and so can be called while the mutex is held.
double TokenStore::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count() + offset_;
}

std::string TokenStore::issueCode(int service, const std::string& redirectURI) {
    std::lock_guard<std::mutex> g(mutex_);
    std::string code = randomToken(24);
    codes_[code] = Code{service, redirectURI, now() + kCodeLifetime};
    return code;
}

bool TokenStore::redeemCode(int service, const std::string& code, const std::string& redirectURI) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = codes_.find(code);
    if (it == codes_.end()) return false;
    Code c = it->second;
    codes_.erase(it);  // a code is spent even by a failed try
    // The expiry moment itself is already too late: a code issued at 1000 works until just before
    // 1600.
    return c.service == service && c.redirect == redirectURI && now() < c.expires;
}

TokenStore::Tokens TokenStore::issue(int service) {
    const bl::ServiceIdentity& row = serviceRow(service);
    std::lock_guard<std::mutex> g(mutex_);
    Tokens t;
    // The tokens that last are longer, as the real ones were.
    t.access = randomToken(row.has(bl::kTokensNeverExpire) ? 64 : 32);
    t.refresh = randomToken(64);
    t.expiresIn = lifetime_;
    // A token that lasts gets an infinite expiry, which no advance of the clock can reach.
    bool expires = !row.has(bl::kTokensNeverExpire) || dropboxExpires_;
    access_[t.access] = Access{service, expires ? now() + lifetime_ : std::numeric_limits<double>::infinity()};
    refresh_[t.refresh] = Refresh{service, false};
    issued_[t.access] = service;
    return t;
}

std::optional<TokenStore::Tokens> TokenStore::refresh(int service, const std::string& token) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = refresh_.find(token);
        if (it == refresh_.end() || it->second.service != service || it->second.used) return std::nullopt;
        // Marked as used under the same lock that checked it, so two simultaneous refreshes cannot
        // both spend one token.
        if (serviceRow(service).has(bl::kRefreshTokenOnce)) it->second.used = true;
    }
    // The lock is released by now because issue takes it itself.
    Tokens t = issue(service);
    if (!serviceRow(service).has(bl::kRefreshTokenOnce)) {
        // The others keep the refresh token the client already has.
        std::lock_guard<std::mutex> g(mutex_);
        // issue has just registered a new refresh token; it is dropped so that the client's old
        // one remains the one in force.
        refresh_.erase(t.refresh);
        t.refresh = token;
    }
    return t;
}

TokenStore::Check TokenStore::check(int service, const std::string& accessToken) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = access_.find(accessToken);
    if (it == access_.end()) return Check::Missing;
    // Tested before expiry: another service's token is reported as WrongService even when it has
    // also expired.
    if (it->second.service != service) return Check::WrongService;
    return now() < it->second.expires ? Check::Valid : Check::Expired;
}

int TokenStore::issuedFor(const std::string& accessToken) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = issued_.find(accessToken);
    return it == issued_.end() ? -1 : it->second;
}

void TokenStore::expireAll() {
    std::lock_guard<std::mutex> g(mutex_);
    // The entries stay, so check answers Expired; revokeAll removes them and makes it answer
    // Missing.
    for (auto& [token, access] : access_) access.expires = -std::numeric_limits<double>::infinity();
}

void TokenStore::revokeAll() {
    std::lock_guard<std::mutex> g(mutex_);
    access_.clear();
    refresh_.clear();
}

}  // namespace cloudemu
