/*
 * Ties each service's routes to its row of the identity table. The constant list pairs a row index
 * with a function returning the routes, and builtinRoutes hands it out as a span. bindRoutes
 * checks such a list against the table, calls those functions and fills an array indexed by row.
 */
#include "cloudemu/service_routes.h"

#include <iterator>

namespace cloudemu {

namespace {

constexpr RouteRegistration kRegistrations[] = {
    {bl::kDropbox, dropboxRoutes},
    {bl::kBox, boxRoutes},
    {bl::kGoogleDrive, googleDriveRoutes},
    {bl::kSkyDrive, skyDriveRoutes},
};
// A service added to the identity table needs its routes here.
static_assert(std::size(kRegistrations) == bl::kServiceCount, "every service of the identity table has routes");

}  // namespace

std::span<const RouteRegistration> builtinRoutes() { return kRegistrations; }

std::string bindRoutes(std::span<const RouteRegistration> registrations,
                       std::array<const ServiceRoutes*, bl::kServiceCount>& out) {
    for (const RouteRegistration& r : registrations)
        if (!bl::serviceIdentity(r.service)) return "routes for service " + std::to_string(r.service) + ", of no row";
    // Filled aside and copied to `out` only after every row has passed, so that an early return
    // leaves the caller's array untouched.
    std::array<const ServiceRoutes*, bl::kServiceCount> bound{};
    for (const bl::ServiceIdentity& row : bl::kServices) {
        for (const RouteRegistration& r : registrations) {
            if (r.service != row.index) continue;
            if (bound[row.index]) return "two routes for service '" + std::string(row.word) + "'";
            bound[row.index] = &r.routes();
        }
        if (!bound[row.index]) return "no routes for service '" + std::string(row.word) + "'";
    }
    out = bound;
    return {};
}

}  // namespace cloudemu
