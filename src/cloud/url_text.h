#pragma once
// Texts that go into requests: escaped paths, form bodies, the bearer header.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace bl {

// Escapes every byte that may not stand in a URL path segment as "%XX"
// (spaces, "#", "?", "%", non-ASCII...); letters, digits, "-._~" and "/" stay.
std::string escapePath(std::string_view path);

// Escapes one value for an address's query or a form body: only letters,
// digits and "-._~" stay as they are.
std::string escapeQueryValue(std::string_view value);

// An application/x-www-form-urlencoded body: every key and value escaped
// exactly once, so that "+", "&" and "=" inside a token survive.
std::string formBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

// The value of the "Authorization" header for an access token: "Bearer "
// followed by the token. Control characters, which would let a token that
// the service sent break out of its header line, are dropped.
std::string bearerHeader(std::string_view token);

}  // namespace bl
