/*
 * Resolves a link or form address against the address of its page. resolveURL cleans the
 * reference, splits both texts into Parts, takes each part from the reference or the base, removes
 * dot segments where the reference brings a path, and joins the result. It is string work
 * throughout: no state is kept, nothing is percent-decoded and no input is refused. An absolute
 * result needs a scheme in the base or the reference.
 */
#include "webkit/page_url.h"

#include <cctype>
#include <vector>

namespace webkit {

namespace {

// The flags tell an empty part from a missing one: "a?" has an empty query that join writes back,
// "a" has none.
struct Parts {
    std::string scheme;  // without ':'
    bool hasAuthority = false;
    std::string authority;  // without "//"
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

Parts split(std::string_view s) {
    Parts p;
    // The order matters: a fragment may hold a question mark and a query may hold a colon, so both
    // are cut off before the scheme is sought. "a?b:c#d?e" splits into path a, query b:c and
    // fragment d?e.
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        p.hasFragment = true;
        p.fragment = s.substr(hash + 1);
        s = s.substr(0, hash);
    }
    if (auto q = s.find('?'); q != std::string_view::npos) {
        p.hasQuery = true;
        p.query = s.substr(q + 1);
        s = s.substr(0, q);
    }
    std::string scheme = schemeOf(s);
    if (!scheme.empty()) {
        p.scheme = scheme;
        s = s.substr(scheme.size() + 1);
    }
    if (s.substr(0, 2) == "//") {
        p.hasAuthority = true;
        s = s.substr(2);
        auto slash = s.find('/');
        p.authority = s.substr(0, slash);
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    p.path = s;
    return p;
}

// Drops "." and ".." segments; ".." never climbs above the root.
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> out;
    bool absolute = !path.empty() && path[0] == '/';
    std::size_t i = absolute ? 1 : 0;
    bool trailingSlash = false;
    // Going on while i equals the size lets a path that ends in a slash yield one last empty
    // segment, which puts that slash back when the segments are joined.
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string seg = path.substr(i, end - i);
        bool last = end == path.size();
        if (seg == ".") {
            trailingSlash = last;
        } else if (seg == "..") {
            if (!out.empty()) out.pop_back();
            trailingSlash = last;
        } else {
            out.push_back(seg);
            trailingSlash = false;
        }
        i = end + 1;
    }
    std::string r = absolute ? "/" : "";
    for (std::size_t k = 0; k < out.size(); ++k) r += (k ? "/" : "") + out[k];
    // A final dot segment names a directory: /a/b/../c/. leaves the segments a and c, and this
    // makes the result /a/c/.
    if (trailingSlash && (r.empty() || r.back() != '/')) r += "/";
    return r;
}

std::string join(const Parts& p) {
    std::string r;
    if (!p.scheme.empty()) r += p.scheme + ":";
    if (p.hasAuthority) r += "//" + p.authority;
    r += p.path;
    if (p.hasQuery) r += "?" + p.query;
    if (p.hasFragment) r += "#" + p.fragment;
    return r;
}

std::string cleaned(std::string_view ref) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!ref.empty() && isBlank(ref.front())) ref.remove_prefix(1);
    while (!ref.empty() && isBlank(ref.back())) ref.remove_suffix(1);
    // Spaces inside the reference stay; tabs and line breaks, as from an attribute wrapped over
    // lines, go.
    std::string out;
    for (char c : ref)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

}  // namespace

std::string schemeOf(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        // A slash before the colon fails here, so "a/b:c" is a path and has no scheme.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

std::string withoutFragment(std::string_view url) { return std::string(url.substr(0, url.find('#'))); }

std::string resolveURL(std::string_view baseText, std::string_view referenceText) {
    std::string refString = cleaned(referenceText);
    Parts ref = split(refString);
    Parts base = split(baseText);
    Parts t;
    // A reference with its own scheme takes nothing from the base.
    if (!ref.scheme.empty()) {
        t = ref;
        t.path = removeDotSegments(ref.path);
    } else {
        t.scheme = base.scheme;
        if (ref.hasAuthority) {
            t.hasAuthority = true;
            t.authority = ref.authority;
            t.path = removeDotSegments(ref.path);
            t.hasQuery = ref.hasQuery;
            t.query = ref.query;
        } else {
            t.hasAuthority = base.hasAuthority;
            t.authority = base.authority;
            if (ref.path.empty()) {
                t.path = base.path;
                // The reference ?q=2 keeps the base path with a new query, while #top keeps both
                // path and query.
                t.hasQuery = ref.hasQuery || base.hasQuery;
                t.query = ref.hasQuery ? ref.query : base.query;
            } else {
                if (ref.path[0] == '/') {
                    t.path = removeDotSegments(ref.path);
                } else {
                    std::string merged;
                    if (base.hasAuthority && base.path.empty()) {
                        // Without the slash the reference would run on into the host name.
                        merged = "/" + ref.path;
                    } else {
                        auto slash = base.path.rfind('/');
                        // What follows the last slash of the base path is replaced: /a/b.html with
                        // ../c.png merges to /a/../c.png, which becomes /c.png.
                        merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) +
                                 ref.path;
                    }
                    t.path = removeDotSegments(merged);
                }
                t.hasQuery = ref.hasQuery;
                t.query = ref.query;
            }
        }
        // The base's fragment is never taken over, even for an empty reference.
        t.hasFragment = ref.hasFragment;
        t.fragment = ref.fragment;
    }
    // Hierarchical addresses with a host always have at least "/".
    if (t.hasAuthority && t.path.empty() && (t.scheme == "http" || t.scheme == "https")) t.path = "/";
    return join(t);
}

}  // namespace webkit
