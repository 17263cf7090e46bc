#include "cloud/cache_name.h"

#include <sodium.h>

#include <array>

#include "cloud/url_text.h"

namespace bl {

namespace {

constexpr char kEscape = '%';
constexpr std::size_t kHashBytes = 16;
constexpr std::size_t kLongestKeptExtension = 16;

bool needsEscape(char c) { return c == kEscape || c == '/' || c == '\0'; }

// Hexadecimal text of the first bytes of the name's SHA-256.
std::string hashText(std::string_view text) {
    static const bool ready = sodium_init() >= 0;
    (void)ready;  // the hash needs no set-up that can fail
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string out;
    out.reserve(kHashBytes * 2);
    for (std::size_t i = 0; i < kHashBytes; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

bool standsAsItIs(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestFileName) return false;
    if (name.front() == kEscape) return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

// The name's extension when it can stand in a file name as it is.
std::string_view keptExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > kLongestKeptExtension) return {};
    for (char c : ext)
        if (needsEscape(c)) return {};
    return ext;
}

// How much of an escaped text fits in `room` bytes without splitting an
// escape or a UTF-8 sequence.
std::size_t cutPoint(std::string_view escaped, std::size_t room) {
    if (escaped.size() <= room) return escaped.size();
    std::size_t cut = room;
    if (cut >= 1 && escaped[cut - 1] == kEscape) cut -= 1;
    else if (cut >= 2 && escaped[cut - 2] == kEscape) cut -= 2;
    while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string cacheFileName(std::string_view name) {
    if (standsAsItIs(name)) return std::string(name);
    std::string escaped;
    escaped.reserve(name.size() + 8);
    for (char c : name) {
        if (needsEscape(c)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(c);
            escaped += kEscape;
            escaped += kHex[b >> 4];
            escaped += kHex[b & 15];
        } else {
            escaped += c;
        }
    }
    if (1 + escaped.size() <= kLongestFileName) return kEscape + escaped;
    // "%#" cannot occur in a whole escaped name, where every "%" is
    // followed by two hexadecimal digits; the extension stays so that the
    // file keeps its type.
    std::string tail = std::string(1, kEscape) + "#" + hashText(name);
    if (std::string_view ext = keptExtension(name); !ext.empty()) tail += "." + std::string(ext);
    std::size_t keep = cutPoint(escaped, kLongestFileName - 1 - tail.size());
    return kEscape + escaped.substr(0, keep) + tail;
}

std::string cacheFolderName(std::string_view folderPath) {
    std::string out;
    out.reserve(folderPath.size() + 4);
    // Only a rooted path whose components are not empty and do not begin
    // or end with "%" reads back unambiguously: "/a%/b" and "/a/%b" would
    // otherwise share "%a%%%b".
    bool clear = !folderPath.empty() && folderPath.front() == '/';
    if (folderPath.size() > 1 && folderPath.back() == '/') clear = false;
    char previous = '\0';
    for (std::size_t i = 0; clear && i < folderPath.size(); ++i) {
        const char c = folderPath[i];
        if (c == '\0') clear = false;
        else if (c == '/' && (previous == '/' || previous == '%')) clear = false;
        else if (c == '%' && previous == '/') clear = false;
        else if (c == '%') out += "%%";
        else if (c == '/') out += '%';
        else out += c;
        previous = c;
    }
    if (clear && out.size() <= kLongestFileName) return out;
    return "#" + hashText(folderPath);
}

std::string cacheItemFolderName(std::string_view id) { return std::string(1, kEscape) + "@" + hashText(id); }

std::string accountFolderName(long service, const std::string* uid) {
    std::string name = std::to_string(service) + "_";
    if (!uid) return name + "(null)";
    const bool escape = uid->empty() || *uid == "." || *uid == ".." || uid->find('/') != std::string::npos ||
                        uid->find('\0') != std::string::npos;
    name += escape ? escapeQueryValue(*uid) : *uid;
    if (name.size() <= kLongestFileName) return name;
    // "#" and 32 hexadecimal digits at the end of the longest name: a uid
    // that fits would have to be made for it to look the same.
    const std::string tail = "#" + hashText(*uid);
    return name.substr(0, cutPoint(name, kLongestFileName - tail.size())) + tail;
}

}  // namespace bl
