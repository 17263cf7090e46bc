/*
 * Builds the escaped texts of requests on one shared percent-encoder, the functions differing in
 * which characters they leave alone, and assembles the bearer header.
 */
#include "cloud/url_text.h"

#include "foundation/url.h"

namespace bl {

using foundation::percentEncode;
using foundation::URLCharacters;

std::string escapePath(std::string_view path) { return percentEncode(path, URLCharacters::UnreservedAndSlash); }

std::string escapeQueryValue(std::string_view value) { return percentEncode(value, URLCharacters::Unreserved); }

std::string formBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(key, URLCharacters::Unreserved);
        out += '=';
        out += percentEncode(value, URLCharacters::Unreserved);
    }
    return out;
}

std::string bearerHeader(std::string_view token) {
    std::string out = "Bearer ";
    // The cast keeps bytes from 0x80 up, which a signed char would turn negative and drop; a token
    // "ab\r\ncd" comes out as "abcd".
    for (char c : token)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

}  // namespace bl
