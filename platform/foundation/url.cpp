/*
 * Splits URL text into its parts, builds file URLs from paths, and percent-encodes and decodes
 * text for different places in a URL. Parsing checks every character and escape, then cuts off
 * fragment, query, scheme and authority in that order; what remains is the path. The path is
 * stored escaped and decoded on request, while the host is decoded at once. Appending a component
 * writes a new text and parses it, leaving the original object unchanged. The last function
 * exposes NSURL to the runtime.
 */
#include "foundation/url.h"

#include <cctype>

#include "foundation/path_utils.h"
#include "objc/class_builder.h"

namespace foundation {

namespace {

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(unsigned char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
           c == ';' || c == '=';
}
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// Call only after isHex has accepted the character, since nothing is checked here.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

bool allowedIn(unsigned char c, URLCharacters set) {
    if (isUnreserved(c)) return true;
    switch (set) {
        case URLCharacters::PathSegment:
            return isSubDelim(c) || c == ':' || c == '@';
        case URLCharacters::Path:
            return isSubDelim(c) || c == ':' || c == '@' || c == '/';
        // A bare + would be read back as a space by formDecode, and & and = separate parameters,
        // so these three are escaped.
        case URLCharacters::QueryValue:
            return (isSubDelim(c) && c != '&' && c != '=' && c != '+') || c == ':' || c == '@' || c == '/' || c == '?';
        case URLCharacters::FormValue:
            return false;
        case URLCharacters::Unreserved:
            return false;
        case URLCharacters::UnreservedAndSlash:
            return c == '/';
    }
    return false;
}

// Characters that may stand in a URL as written (escapes checked apart).
bool isURLChar(unsigned char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '/' || c == '?' || c == '#' || c == '[' || c == ']' ||
           c == '@' || c == '%';
}

}  // namespace

// The percent sign is in no allowed set, so encoding twice changes the text again: %20 becomes
// %2520. Bytes are handled singly, so a two-byte UTF-8 character yields two escapes.
std::string percentEncode(std::string_view text, URLCharacters allowed) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (allowedIn(c, allowed)) {
            out += ch;
        } else if (c == ' ' && allowed == URLCharacters::FormValue) {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoded output is not examined again, so %2541 becomes %41.
        if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Plus signs are replaced before decoding, or a + that came from %2B would turn into a space too:
// a+b%2Bc gives "a b+c".
std::string formDecode(std::string_view text) {
    std::string t(text);
    for (char& c : t)
        if (c == '+') c = ' ';
    return percentDecode(t);
}

// Expects a fresh object, because parts absent from the text are not reset. On failure some fields
// may already be filled, so the object must be discarded, as URLWithString does.
bool NSURL::parse(const std::string& text) {
    if (text.size() > kMaxURLLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!isURLChar(c)) return false;
        if (c == '%' && !(i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]))) return false;
    }
    text_ = text;
    std::string_view rest(text);
    // The fragment goes first because it may contain a ?, then the query, because its slashes and
    // colons would mislead the searches below.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query_ = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    // A scheme is letters, digits, "+-." after a letter, before the first ":"
    // that precedes any "/".
    auto colon = rest.find(':');
    // A colon after a slash belongs to the path, as in /a:b. When no scheme is recognized, the
    // text stays whole and is read as a relative reference.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0])) &&
        rest.substr(0, colon).find('/') == std::string_view::npos) {
        bool ok = true;
        for (char c : rest.substr(0, colon))
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        if (ok) {
            scheme_ = std::string(rest.substr(0, colon));
            rest = rest.substr(colon + 1);
        }
    }
    if (rest.substr(0, 2) == "//") {
        hasAuthority_ = true;
        rest = rest.substr(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // Everything before the last @ is kept in user_, still escaped.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            user_ = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        std::string_view hostPart = authority;
        std::string_view portPart;
        // An IPv6 address contains colons itself, so the port is sought only after the closing
        // bracket: [::1]:80 gives host ::1 and port 80.
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return false;
            hostPart = authority.substr(1, close - 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return false;
                portPart = after.substr(1);
            }
        } else if (auto pc = authority.rfind(':'); pc != std::string_view::npos) {
            hostPart = authority.substr(0, pc);
            portPart = authority.substr(pc + 1);
        }
        host_ = percentDecode(hostPart);
        // A colon with nothing after it leaves the port unset. The five-digit limit keeps the
        // number at 99999 or less, so it cannot overflow before the range check.
        if (!portPart.empty()) {
            if (portPart.size() > 5) return false;
            int port = 0;
            for (char c : portPart) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return false;
            port_ = port;
        }
    }
    rawPath_ = std::string(rest);
    return true;
}

Ref<NSURL> NSURL::URLWithString(const std::string& text) {
    auto url = objc::make<NSURL>();
    if (!url->parse(text)) return nullptr;
    return url;
}

Ref<NSURL> NSURL::fileURLWithPath(const std::string& path) {
    auto url = objc::make<NSURL>();
    url->scheme_ = "file";
    url->hasAuthority_ = true;
    // There is no working folder on the device: a relative path is taken
    // from the root, so that the text always parses back to this URL.
    url->rawPath_ = percentEncode(path.empty() || path[0] != '/' ? "/" + path : path, URLCharacters::Path);
    url->text_ = "file://" + url->rawPath_;
    return url;
}

std::string NSURL::path() const {
    std::string p = percentDecode(rawPath_);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The qualifier is needed: inside the class the bare name would find this member, not the path
// helper.
std::string NSURL::pathExtension() const { return foundation::pathExtension(path()); }

std::string NSURL::lastPathComponent() const {
    std::string p = path();
    return p.empty() ? p : foundation::lastPathComponent(p);
}

// The scheme is stored as written, so case is ignored here; the length check keeps the indexing in
// bounds.
bool NSURL::isFileURL() const {
    if (scheme_.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(scheme_[i])) != "file"[i]) return false;
    return true;
}

Ref<NSURL> NSURL::URLByAppendingPathComponent(const std::string& component) const {
    std::string raw = rawPath_;
    if (raw.empty() || raw.back() != '/') raw += '/';
    // A slash inside the component is escaped, so it stays one segment: appending a/b to /x gives
    // /x/a%2Fb.
    raw += percentEncode(component, URLCharacters::PathSegment);
    // Appended piece by piece: GCC 12 misreports chained string sums here.
    std::string text;
    auto add = [&text](std::string_view a, std::string_view b = {}) {
        text.append(a);
        text.append(b);
    };
    if (!scheme_.empty()) add(scheme_, ":");
    if (hasAuthority_) {
        add("//");
        if (!user_.empty()) add(user_, "@");
        // parse() strips the brackets, so they are put back; without them the address's last colon
        // would be taken for the port separator.
        bool ipv6 = host_.find(':') != std::string::npos;
        if (ipv6) add("[");
        add(host_, ipv6 ? "]" : "");
        if (port_) add(":", std::to_string(*port_));
    }
    add(raw);
    if (!query_.empty()) add("?", query_);
    if (!fragment_.empty()) add("#", fragment_);
    // The new text can be refused, for example when it has grown beyond kMaxURLLength, and the
    // result is then null.
    return URLWithString(text);
}

// Compares the texts as written, so two URLs differing only in the case of their scheme are
// unequal.
bool NSURL::isEqual(const Value& other) const {
    auto* u = other.as<NSURL>();
    return u && u->text_ == text_;
}

// The two class methods receive raw arguments and check them themselves, answering nil for a
// missing or non-string one. For methods bound by member pointer, the selector's colons must match
// the parameter count, or registration ends the process.
void registerURLClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<NSURL>("NSURL", "NSObject")
        .classMethod("URLWithString:",
                     [](Object*, SEL, Args a) -> Value {
                         if (a.empty() || !a[0].isString()) return Value();
                         return NSURL::URLWithString(a[0].str());
                     })
        .classMethod("fileURLWithPath:",
                     [](Object*, SEL, Args a) -> Value {
                         if (a.empty() || !a[0].isString()) return Value();
                         return NSURL::fileURLWithPath(a[0].str());
                     })
        .method<&NSURL::absoluteString>("absoluteString")
        .method<&NSURL::scheme>("scheme")
        .method<&NSURL::host>("host")
        .method<&NSURL::port>("port")
        .method<&NSURL::path>("path")
        .method<&NSURL::query>("query")
        .method<&NSURL::fragment>("fragment")
        .method<&NSURL::pathExtension>("pathExtension")
        .method<&NSURL::lastPathComponent>("lastPathComponent")
        .method<&NSURL::isFileURL>("isFileURL")
        .method<&NSURL::URLByAppendingPathComponent>("URLByAppendingPathComponent:")
        .method<&NSURL::isEqual>("isEqual:");
}

}  // namespace foundation
