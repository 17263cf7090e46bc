/*
 * Presents the stored status, address and header list of an HTTP answer in the forms callers ask
 * for. The header list is never changed; repeated fields are joined only in the result being
 * built.
 */
#include "foundation/http/url_response.h"

#include <cctype>
#include <unordered_map>

#include "foundation/http/url_request.h"
#include "objc/runtime.h"

namespace foundation {

Ref<NSDictionary> NSHTTPURLResponse::allHeaderFields() const {
    auto d = NSDictionary::create();
    // The first spelling of each field name, by its lower-case form: one
    // look-up per field, however many the server sent.
    std::unordered_map<std::string, std::string> spelling;
    for (const auto& [k, v] : headers_) {
        std::string lower = k;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // try_emplace leaves an existing entry alone, so "Vary: a" followed by "vary: b" ends as
        // the single key "Vary" with the value "a, b".
        const std::string& key = spelling.try_emplace(std::move(lower), k).first->second;
        Value old = d->objectForKey(key);
        d->setObjectForKey(Value(old.isString() ? old.str() + ", " + v : v), key);
    }
    return d;
}

std::string NSHTTPURLResponse::valueForHTTPHeaderField(std::string_view name) const {
    std::string out;
    for (const auto& [k, v] : headers_) {
        if (!equalsIgnoringCase(k, name)) continue;
        out += out.empty() ? v : ", " + v;
    }
    return out;
}

Value NSHTTPURLResponse::URL() const {
    // Without an NSURL class, or when it returns nil, the caller gets the address as a string.
    if (objc::objc_getClass("NSURL")) {
        Value u = objc::sendClass("NSURL", "URLWithString:", url_);
        if (!u.isNil()) return u;
    }
    return Value(url_);
}

std::string NSHTTPURLResponse::description() const {
    return "<NSHTTPURLResponse " + std::to_string(status_) + " " + url_ + ">";
}

}  // namespace foundation
