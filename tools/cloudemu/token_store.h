#pragma once
// Authorization codes, access tokens and refresh tokens of the emulated
// services, on a clock that tests can move forward.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cloudemu {

class TokenStore {
public:
    struct Tokens {
        std::string access;
        std::string refresh;
        double expiresIn = 0;
    };
    enum class Check { Valid, Missing, Expired, WrongService };

    void setLifetime(double seconds);
    double lifetime() const;
    void advance(double seconds);
    double now() const;

    std::string issueCode(int service, const std::string& redirectURI);
    // The code's redirect URI must match the one it was issued for; a code
    // works once.
    bool redeemCode(int service, const std::string& code, const std::string& redirectURI);

    // Dropbox's tokens do not expire unless asked: the real ones did not.
    void setDropboxExpires(bool on);
    Tokens issue(int service);
    // Box's refresh tokens work once; the others' stay valid.
    std::optional<Tokens> refresh(int service, const std::string& refreshToken);
    Check check(int service, const std::string& accessToken) const;
    // The service an access token was issued for, expired or revoked since
    // or not; -1 for a token never issued.
    int issuedFor(const std::string& accessToken) const;

    // Every access token issued so far is refused from now on as expired;
    // refresh tokens still bring new ones.
    void expireAll();
    // Every access and refresh token issued so far is refused from now on,
    // as after the user withdrew the application's access.
    void revokeAll();

private:
    static std::string randomToken(std::size_t length);
    mutable std::mutex mutex_;
    double lifetime_ = 3600;
    bool dropboxExpires_ = false;
    std::atomic<double> offset_{0};
    struct Code {
        int service;
        std::string redirect;
        double expires;
    };
    struct Access {
        int service;
        double expires;
    };
    struct Refresh {
        int service;
        bool used;
    };
    std::map<std::string, Code> codes_;
    std::map<std::string, Access> access_;
    std::map<std::string, Refresh> refresh_;
    std::map<std::string, int> issued_;  // every access token ever given
};

}  // namespace cloudemu
