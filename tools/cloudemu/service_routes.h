#pragma once
// One service's part of the emulator: its paths and the shapes of its
// replies. Each service's routes live in a file of their own
// (routes_<word>.cpp); the emulator binds them to the rows of the identity
// table when it starts, and refuses to start when a row has none.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"

namespace cloudemu {

// Whose account a sign-in reply describes.
struct AccountHolder {
    std::string name;
    std::string email;
    std::int64_t dropboxUid = 0;
    bool other = false;  // the second user, of "Use another account"

    std::string firstName() const { return name.substr(0, name.find(' ')); }
    std::string lastName() const { return name.find(' ') == std::string::npos ? "" : name.substr(name.find(' ') + 1); }
};

class ServiceRoutes {
public:
    virtual ~ServiceRoutes() = default;

    // The paths of the sign-in page (GET), the code exchange and refresh
    // (POST) and the account information (GET).
    virtual std::string_view authorizePath() const = 0;
    virtual std::string_view tokenPath() const = 0;
    virtual std::string_view accountPath() const = 0;
    // Whether a path is one of the service's, so that a reply made before
    // routing (a fault, a path nobody answers) has the service's shape.
    virtual bool ownsPath(const std::string& path) const = 0;
    // Answers a request on one of the service's other paths: listings,
    // content, links; false when the path is none of them.
    virtual bool route(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res,
                       bool dropMidway) const = 0;

    // The body of an error reply (`message` is the status's reason phrase,
    // `what` the path or id concerned); empty for no body.
    virtual std::string errorBody(int status, const std::string& message, const std::string& what) const = 0;
    // The fields of a token reply. `sendRefresh` is false when the service
    // leaves the refresh token out of this one.
    virtual void tokenReply(JsonObject& o, const TokenStore::Tokens& issued, const AccountHolder& holder,
                            bool sendRefresh) const = 0;
    virtual void accountReply(JsonObject& o, const AccountHolder& holder, const Emulator::Impl& emu) const = 0;
    // Headers that go with the content of a file, beside the generic ones.
    virtual void contentHeaders(const Emulator::Impl& emu, const TreeEntry& file, httplib::Response& res) const {}
};

// A service's routes, under the index of its row.
struct RouteRegistration {
    int service;
    const ServiceRoutes& (*routes)();
};

// The routes this emulator has, one for each row of the identity table.
std::span<const RouteRegistration> builtinRoutes();

// Each row's routes, in the table's order. A row without routes or with two,
// or routes for an index of no row, leave `out` as it was and are the
// problem returned; empty on success.
std::string bindRoutes(std::span<const RouteRegistration> registrations,
                       std::array<const ServiceRoutes*, bl::kServiceCount>& out);

// The routes of each service (routes_<word>.cpp).
const ServiceRoutes& dropboxRoutes();
const ServiceRoutes& boxRoutes();
const ServiceRoutes& googleDriveRoutes();
const ServiceRoutes& skyDriveRoutes();

}  // namespace cloudemu
