#include "foundation/http/url_response.h"

#include "foundation/http/url_request.h"
#include "objc/runtime.h"

namespace foundation {

Ref<NSDictionary> NSHTTPURLResponse::allHeaderFields() const {
    auto d = NSDictionary::create();
    for (const auto& [k, v] : headers_) {
        std::string key = k;
        // Keep the first spelling of a field name, join repeats.
        for (const auto& [existing, _] : d->map()) {
            if (equalsIgnoringCase(existing, k)) key = existing;
        }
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
