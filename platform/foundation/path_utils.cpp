/*
 * Every helper first normalises its path, so the searches for slashes and dots that follow need
 * not handle doubled or trailing slashes. The work is on text alone: the file system is not
 * consulted, and "." and ".." are ordinary names.
 */
#include "foundation/path_utils.h"

namespace foundation {

namespace {

// Collapses repeated slashes and drops a trailing one (but keeps "/").
std::string tidy(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    // The size test keeps "/" from becoming empty.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Position of the extension's dot in the last component, or npos.
std::size_t extensionDot(const std::string& p) {
    std::size_t start = p.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = p.rfind('.');
    // A dot at or before `start` belongs to a folder or begins the name; a final dot has nothing
    // after it. So "a.b/c", ".bashrc" and "name." have no extension, while "x.tar.gz" yields only
    // "gz".
    if (dot == std::string::npos || dot <= start || dot + 1 == p.size()) return std::string::npos;
    return dot;
}

}  // namespace

std::string lastPathComponent(std::string_view path) {
    std::string p = tidy(path);
    if (p == "/") return p;
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string pathExtension(std::string_view path) {
    std::string p = tidy(path);
    std::size_t dot = extensionDot(p);
    return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view path) {
    std::string p = tidy(path);
    std::size_t dot = extensionDot(p);
    return dot == std::string::npos ? p : p.substr(0, dot);
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    if (path.empty()) return tidy(component);
    if (component.empty()) return tidy(path);
    // Tidying the joined text merges the seam: "/" and "tmp" give "//tmp", then "/tmp".
    return tidy(std::string(path) + "/" + std::string(component));
}

std::string deletingLastPathComponent(std::string_view path) {
    std::string p = tidy(path);
    if (p == "/") return p;
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    // The only slash is the root itself, which must be kept.
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string appendingPathExtension(std::string_view path, std::string_view extension) {
    std::string p = tidy(path);
    if (extension.empty()) return p;
    return p + "." + std::string(extension);
}

}  // namespace foundation
