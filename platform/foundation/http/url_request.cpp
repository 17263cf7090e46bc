/*
 * Builds and edits the data of an HTTP request; nothing here sends it. A request starts from a
 * string or an object answering absoluteString, which urlStringFromValue turns into text, and
 * copyOf makes an editable request from an existing one. Header fields sit in a list that keeps
 * their order and spelling, and lookups and setters all compare names through equalsIgnoringCase.
 * Setters drop unacceptable input silently and leave the request as it was.
 */
#include "foundation/http/url_request.h"

#include <cctype>

#include "objc/runtime.h"

namespace foundation {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, which a byte above 0x7F is
        // where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string urlStringFromValue(const Value& url) {
    if (url.isString()) return url.str();
    if (url.isObject()) return objc::send(url, "absoluteString").str();
    // Nil, numbers and other plain values give an empty address, not an error.
    return {};
}

Ref<NSURLRequest> NSURLRequest::requestWithURL(const Value& url) {
    return objc::make<NSURLRequest>(urlStringFromValue(url));
}

Value NSURLRequest::URL() const {
    if (objc::objc_getClass("NSURL")) {
        Value u = objc::sendClass("NSURL", "URLWithString:", url_);
        // When URLWithString: answers nil for this address, the caller still gets the text.
        if (!u.isNil()) return u;
    }
    return Value(url_);
}

std::string NSURLRequest::valueForHTTPHeaderField(std::string_view name) const {
    for (const auto& [k, v] : headers_)
        if (equalsIgnoringCase(k, name)) return v;
    // An empty result can also mean a field stored with an empty value; hasHeader tells the two
    // apart.
    return {};
}

bool NSURLRequest::hasHeader(std::string_view name) const {
    for (const auto& h : headers_)
        if (equalsIgnoringCase(h.first, name)) return true;
    return false;
}

Ref<NSDictionary> NSURLRequest::allHTTPHeaderFields() const {
    auto d = NSDictionary::create();
    for (const auto& [k, v] : headers_) d->setObjectForKey(Value(v), k);
    return d;
}

Ref<NSURLRequest> NSURLRequest::mutableCopy() const { return NSMutableURLRequest::copyOf(*this); }

std::string NSURLRequest::description() const { return "<NSURLRequest " + method_ + " " + url_ + ">"; }

Ref<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(const Value& url) {
    return objc::make<NSMutableURLRequest>(urlStringFromValue(url));
}

Ref<NSMutableURLRequest> NSMutableURLRequest::copyOf(const NSURLRequest& r) {
    auto m = objc::make<NSMutableURLRequest>(r.url_);
    m->method_ = r.method_;
    m->headers_ = r.headers_;
    // The bytes get an NSData of their own, while the file body below is shared, which works
    // because it is const.
    if (r.body_) m->body_ = NSData::create(r.body_->bytes());
    m->bodyFile_ = r.bodyFile_;
    m->timeout_ = r.timeout_;
    return m;
}

void NSMutableURLRequest::setHTTPBodyFile(std::string head, std::string path, std::uint64_t offset,
                                          std::uint64_t length, std::string tail) {
    // Filled in while still mutable, then stored as a pointer to const.
    auto file = std::make_shared<HTTPFileBody>();
    file->head = std::move(head);
    file->path = std::move(path);
    file->offset = offset;
    file->length = length;
    file->tail = std::move(tail);
    body_ = nullptr;
    bodyFile_ = std::move(file);
}

void NSMutableURLRequest::setURL(const Value& url) { url_ = urlStringFromValue(url); }

void NSMutableURLRequest::setHTTPMethod(const std::string& method) {
    // A method is a token; anything else would let a caller smuggle text
    // into the request line.
    for (char c : method) {
        // Letters only, so "GET /x" is refused at the space and the previous method stays.
        if (!std::isalpha(static_cast<unsigned char>(c))) return;
    }
    if (!method.empty()) method_ = method;
}

namespace {
// Header names and values must not carry line breaks (header injection).
bool safeHeaderText(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }
}  // namespace

void NSMutableURLRequest::addValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    // A colon would end the name early in the header line.
    if (field.empty() || field.find(':') != std::string::npos || !safeHeaderText(field) || !safeHeaderText(value))
        return;
    for (auto& [k, v] : headers_) {
        if (equalsIgnoringCase(k, field)) {
            // The first spelling and position stay: "Accept: a" plus "accept" with "b" gives
            // "Accept: a,b".
            v += "," + value;
            return;
        }
    }
    headers_.emplace_back(field, value);
}

void NSMutableURLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    if (field.empty() || field.find(':') != std::string::npos || !safeHeaderText(field) || !safeHeaderText(value))
        return;
    // Drops each spelling of the field, then appends the new one, so a replaced field moves to the
    // end.
    std::vector<Header> kept;
    for (auto& h : headers_)
        if (!equalsIgnoringCase(h.first, field)) kept.push_back(std::move(h));
    headers_ = std::move(kept);
    if (!value.empty()) headers_.emplace_back(field, value);
}

}  // namespace foundation
