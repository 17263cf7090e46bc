#include "cloud/url_text.h"

namespace bl {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void escapeInto(std::string& out, std::string_view s, bool keepSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.reserve(out.size() + s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (unreserved(c) || (keepSlash && c == '/')) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

}  // namespace

std::string escapePath(std::string_view path) {
    std::string out;
    escapeInto(out, path, true);
    return out;
}

std::string escapeQueryValue(std::string_view value) {
    std::string out;
    escapeInto(out, value, false);
    return out;
}

std::string formBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        escapeInto(out, key, false);
        out += '=';
        escapeInto(out, value, false);
    }
    return out;
}

std::string bearerHeader(std::string_view token) {
    std::string out = "Bearer ";
    for (char c : token)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

}  // namespace bl
