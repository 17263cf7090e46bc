/*
 * Parses a header block one line at a time into a status and a list of fields. A status line wipes
 * what an earlier block left, field lines add to the list until a bound is hit, and an empty line
 * ends the block, with the status deciding whether another one follows. The lookups afterwards
 * scan the collected fields and ignore the case of their names.
 */
#include "foundation/http/header_reader.h"

#include <charconv>
#include <string>

#include "foundation/http/url_request.h"

namespace foundation {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The three digits after "HTTP/x ", or 0.
long statusOf(std::string_view line) {
    // "HTTP/1.1 200 OK" yields 200. A code such as "2x4" stops the parser before the end of the
    // three characters and yields 0.
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) return 0;
    std::string_view code = line.substr(sp + 1, 3);
    long status = 0;
    auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), status);
    return ec == std::errc() && end == code.data() + code.size() ? status : 0;
}

}  // namespace

HTTPHeaderReader::Read HTTPHeaderReader::addLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        headers_.clear();
        bytes_ = 0;
        status_ = statusOf(line);
        return Read::More;
    }
    line = trim(line);
    // A status of 0, from an unreadable status line, counts as final here.
    if (line.empty()) return status_ >= 100 && status_ < 200 ? Read::Interim : Read::Complete;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return Read::More;  // not a field: ignored
    bytes_ += line.size();
    // Checked before storing: 500 fields fit and the 501st is refused. The byte count covers
    // trimmed field lines.
    if (headers_.size() >= kMaxFields || bytes_ > kMaxBytes) return Read::TooLarge;
    headers_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    return Read::More;
}

bool HTTPHeaderReader::hasField(std::string_view name) const {
    for (const auto& h : headers_)
        if (equalsIgnoringCase(h.first, name)) return true;
    return false;
}

std::int64_t HTTPHeaderReader::expectedLength() const {
    // The last Content-Length wins, even when it is malformed and resets the length to unknown;
    // chunked coding overrides it in whichever order the fields come.
    std::int64_t length = NSHTTPURLResponse::kUnknownLength;
    for (const auto& [k, v] : headers_) {
        if (equalsIgnoringCase(k, "Transfer-Encoding") && v.find("chunked") != std::string::npos)
            return NSHTTPURLResponse::kUnknownLength;
        if (!equalsIgnoringCase(k, "Content-Length")) continue;
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        length = ec == std::errc() && end == v.data() + v.size() && n >= 0 ? n : NSHTTPURLResponse::kUnknownLength;
    }
    return length;
}

}  // namespace foundation
