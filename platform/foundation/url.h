#pragma once
// URLs: parsing into parts, file URLs of device paths, and percent-encoding.
#include <optional>
#include <string>
#include <string_view>

#include "objc/nsobject.h"
#include "objc/value.h"

namespace foundation {

using objc::Ref;
using objc::Value;

// Which characters percentEncode() leaves as they are (everything else,
// non-ASCII bytes included, becomes "%XX").
enum class URLCharacters {
    PathSegment,         // one path component: "/", "?", "#" are escaped
    Path,                // a whole path: "/" stays
    QueryValue,          // a query parameter's name or value: "&", "=", "+", "#" escaped
    FormValue,           // form body (x-www-form-urlencoded): unreserved only, space as "+"
    Unreserved,          // letters, digits and "-._~" only: safe anywhere in a URL
    UnreservedAndSlash,  // the same and "/": a path whose folders stay folders
};

std::string percentEncode(std::string_view text, URLCharacters allowed);
// Decodes "%XX" escapes; a malformed escape is kept as it is.
std::string percentDecode(std::string_view text);
// Decodes a form value: "+" is a space, then "%XX" escapes.
std::string formDecode(std::string_view text);

// Longer texts are not taken for URLs: no address a service or page sends
// comes near it, and every part of one is copied more than once.
inline constexpr std::size_t kMaxURLLength = 2u << 20;

class NSURL : public objc::NSObject {
public:
    NSURL() = default;
    // None when the text is not a well-formed URL (spaces, characters that
    // must be escaped, a bad escape, a bad port, longer than kMaxURLLength).
    static Ref<NSURL> URLWithString(const std::string& text);
    // A file URL of an absolute device path (a relative one is taken from "/").
    static Ref<NSURL> fileURLWithPath(const std::string& path);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // The port as a number, or nil when the URL names none.
    Value port() const { return port_ ? Value(static_cast<long long>(*port_)) : Value(); }
    std::optional<int> portNumber() const { return port_; }
    // Percent-decoded, without a trailing slash (except the root "/").
    std::string path() const;
    const std::string& query() const { return query_; }  // as written; empty when none
    const std::string& fragment() const { return fragment_; }
    std::string pathExtension() const;
    std::string lastPathComponent() const;
    bool isFileURL() const;
    Ref<NSURL> URLByAppendingPathComponent(const std::string& component) const;

    std::string description() const override { return text_; }
    bool isEqual(const Value& other) const;

private:
    bool parse(const std::string& text);

    std::string text_;
    std::string scheme_;
    std::string user_;
    std::string host_;
    std::optional<int> port_;
    std::string rawPath_;  // as written, still escaped
    std::string query_;
    std::string fragment_;
    bool hasAuthority_ = false;
};

void registerURLClasses();

}  // namespace foundation
