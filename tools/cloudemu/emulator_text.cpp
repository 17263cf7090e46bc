#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "cloudemu/emulator_impl.h"
#include "foundation/collections.h"
#include "foundation/iso_date.h"
#include "foundation/path_utils.h"
#include "foundation/plist.h"
#include "foundation/type_identifiers.h"
#include "foundation/url.h"

namespace cloudemu {

std::string percentEncode(const std::string& s) {
    return foundation::percentEncode(s, foundation::URLCharacters::Unreserved);
}

std::string htmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Units step by 1024 and the first bound that fits is taken: 1023 gives "1023 bytes", 1536 gives
// "1.5 KB".
std::string humanSize(std::uint64_t bytes) {
    char buf[32];
    if (bytes < 1024) std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1048576.0);
    else std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1073741824.0);
    return buf;
}

std::string mimeTypeFor(const std::string& name) {
    std::string ext = foundation::pathExtension(name);
    if (ext.empty()) return "application/octet-stream";
    std::string type = foundation::UTTypeCreatePreferredIdentifierForTag(foundation::kUTTagClassFilenameExtension, ext,
                                                                         nullptr);
    return foundation::UTTypeCopyPreferredTagWithClass(type, foundation::kUTTagClassMIMEType)
        .value_or("application/octet-stream");
}

namespace {
std::string formatUTC(std::time_t t, const char* fmt) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Day and month names in English whatever the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string f = fmt, out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        char c = f[++i];
        char buf[16];
        switch (c) {
            case 'a':
                out += days[tm.tm_wday];
                break;
            case 'b':
                out += months[tm.tm_mon];
                break;
            case 'd':
                std::snprintf(buf, sizeof buf, "%02d", tm.tm_mday);
                out += buf;
                break;
            case 'm':
                std::snprintf(buf, sizeof buf, "%02d", tm.tm_mon + 1);
                out += buf;
                break;
            case 'Y':
                std::snprintf(buf, sizeof buf, "%04d", tm.tm_year + 1900);
                out += buf;
                break;
            case 'H':
                std::snprintf(buf, sizeof buf, "%02d", tm.tm_hour);
                out += buf;
                break;
            case 'M':
                std::snprintf(buf, sizeof buf, "%02d", tm.tm_min);
                out += buf;
                break;
            case 'S':
                std::snprintf(buf, sizeof buf, "%02d", tm.tm_sec);
                out += buf;
                break;
            default:
                out += c;
        }
    }
    return out;
}
}  // namespace

std::string serviceDate(bl::DateStyle style, std::time_t t) {
    const auto seconds = static_cast<double>(t);
    switch (style) {
        case bl::DateStyle::RFC1123:
            return formatUTC(t, "%a, %d %b %Y %H:%M:%S +0000");
        case bl::DateStyle::ISOOffset:
            return foundation::formatISODate(seconds, foundation::ISODateStyle::Offset);
        case bl::DateStyle::ISOMillisZulu:
            return foundation::formatISODate(seconds, foundation::ISODateStyle::MillisZulu);
        case bl::DateStyle::ISOCompactOffset:
            return foundation::formatISODate(seconds, foundation::ISODateStyle::CompactOffset);
    }
    throw std::invalid_argument("unknown date style");
}

std::size_t paramSize(const httplib::Request& req, const char* name, std::size_t fallback, std::size_t max) {
    if (!req.has_param(name)) return fallback;
    long long v = std::atoll(req.get_param_value(name).c_str());
    if (v < 0) return fallback;
    return std::min<std::size_t>(static_cast<std::size_t>(v), max);
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Splits at "&" and "=" before decoding, so an encoded separator stays inside its value:
// "a=1%262&b" gives a = "1&2" and b = "". Parts with an empty key are skipped, and a repeated key
// keeps its last value.
std::map<std::string, std::string> parseForm(const std::string& body) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i <= body.size()) {
        std::size_t j = body.find('&', i);
        if (j == std::string::npos) j = body.size();
        std::string part = body.substr(i, j - i);
        auto eq = part.find('=');
        // Without "=", eq is npos and substr takes the whole part as the key.
        std::string k = part.substr(0, eq);
        std::string v = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (!k.empty()) out[httplib::detail::decode_url(k, true)] = httplib::detail::decode_url(v, true);
        i = j + 1;
    }
    return out;
}

std::string Emulator::settingsPropertyList() const {
    foundation::NSDictionary::Map hosts;
    for (const auto& [role, url] : hostSettings()) hosts[role] = objc::Value(url);
    auto clients = foundation::NSArray::create();
    for (const auto& c : options_.clients)
        clients->addObject(foundation::NSDictionary::create({{"clientID", c.id}, {"clientSecret", c.secret}}));
    auto settings = foundation::NSDictionary::create(
        {{"hosts", foundation::NSDictionary::create(std::move(hosts))}, {"clients", clients}});
    return foundation::writeXMLPropertyList(objc::Value(settings)).valueOr({});
}

void setJson(httplib::Response& res, int status, const std::string& json) {
    res.status = status;
    res.set_content(json, "application/json");
}

}  // namespace cloudemu
