/*
 * Maps file-name extensions and MIME types to uniform type identifiers and back, and answers
 * whether one identifier conforms to another. A tag is lower-cased, resolved through maps loaded
 * from the system's MIME files, then named from a fixed table or, failing that, encoded into a
 * dynamic identifier. The reverse direction tries the table first and otherwise unpacks the
 * identifier, so dynamic ones need no registry. Conformance comes from the MIME type's top-level
 * part plus the table's extra parents. The maps and the table are built on first use and only read
 * afterwards.
 */
#include "foundation/type_identifiers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace foundation {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Names for the common types; their MIME types still come from the system
// data (the name is only chosen when the system maps the tag to that type).
struct KnownType {
    const char* uti;
    const char* mime;
    // An ancestor not implied by the MIME type's top-level part matches only if it is listed here,
    // since UTTypeConformsTo does not climb from a parent to its own parents.
    std::vector<const char*> parents;
};
// Entries must be in lower case, because the lookups compare them exactly with lower-cased input.
// The table is static, so pointers to its entries stay valid.
const std::vector<KnownType>& knownTypes() {
    static const std::vector<KnownType> table = {
        {"public.jpeg", "image/jpeg", {}},
        {"public.png", "image/png", {}},
        {"com.compuserve.gif", "image/gif", {}},
        {"public.tiff", "image/tiff", {}},
        {"com.microsoft.bmp", "image/bmp", {}},
        {"public.heic", "image/heic", {}},
        {"public.svg-image", "image/svg+xml", {}},
        {"public.html", "text/html", {}},
        {"public.plain-text", "text/plain", {}},
        {"public.comma-separated-values-text", "text/csv", {}},
        {"public.rtf", "application/rtf", {"public.text"}},
        {"public.xml", "application/xml", {"public.text"}},
        {"public.json", "application/json", {"public.text"}},
        {"com.adobe.pdf", "application/pdf", {"public.composite-content", "public.content"}},
        {"public.zip-archive", "application/zip", {"public.archive"}},
        {"public.mpeg-4", "video/mp4", {}},
        {"com.apple.quicktime-movie", "video/quicktime", {}},
        {"public.avi", "video/x-msvideo", {}},
        {"public.mp3", "audio/mpeg", {}},
        {"public.mpeg-4-audio", "audio/mp4", {}},
        {"com.microsoft.word.doc", "application/msword", {"public.composite-content", "public.content"}},
        {"com.microsoft.excel.xls", "application/vnd.ms-excel", {"public.composite-content", "public.content"}},
        {"org.openxmlformats.wordprocessingml.document",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         {"public.composite-content", "public.content"}},
        {"org.openxmlformats.spreadsheetml.sheet",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
         {"public.composite-content", "public.content"}},
    };
    return table;
}

// The maps are filled with emplace, which keeps an existing entry, so the first source to name a
// key wins.
struct MimeData {
    std::map<std::string, std::string> extToMime;  // lower-case extension -> MIME type
    std::map<std::string, std::string> mimeToExt;  // MIME type -> its usual extension
    std::map<std::string, std::string> aliases;    // alias -> MIME type
};

bool plainExtension(std::string_view ext) {
    return !ext.empty() && ext.find_first_of("*?[]/") == std::string_view::npos;
}

// Each line is a MIME type followed by its extensions. From "image/jpeg jpeg jpg" both extensions
// map to the type, and jpeg, being first, becomes its usual extension unless one was already set.
// A file that cannot be opened yields no lines and adds nothing.
void readMimeTypes(MimeData& d, const char* path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string mime, ext;
        if (!(fields >> mime)) continue;
        mime = lower(mime);
        while (fields >> ext) {
            ext = lower(ext);
            if (!plainExtension(ext)) continue;
            d.extToMime.emplace(ext, mime);
            d.mimeToExt.emplace(mime, ext);
        }
    }
}

// weight:type:glob[:flags], sorted by falling weight, so the first wins.
void readGlobs2(MimeData& d, const char* path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto a = line.find(':');
        auto b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        std::string mime = lower(line.substr(a + 1, b - a - 1));
        std::string glob = line.substr(b + 1);
        // Flags after the glob are cut off, so 50:image/png:*.png:cs ends as the extension png.
        if (auto c = glob.find(':'); c != std::string::npos) glob.resize(c);
        // Only a star, a dot and at least one more character make an extension; a glob for a
        // literal file name is skipped.
        if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0) continue;
        std::string ext = lower(glob.substr(2));
        if (!plainExtension(ext)) continue;
        d.extToMime.emplace(ext, mime);
        d.mimeToExt.emplace(mime, ext);
    }
}

void readAliases(MimeData& d, const char* path) {
    std::ifstream in(path);
    std::string alias, mime;
    while (in >> alias >> mime) d.aliases.emplace(lower(alias), lower(mime));
}

// The order sets precedence: mime.types is read before globs2 and decides where both name the same
// extension. The initializer runs once, even with concurrent first callers, so a running process
// does not notice later changes to the system files.
const MimeData& mimeData() {
    static const MimeData data = [] {
        MimeData d;
        readMimeTypes(d, "/etc/mime.types");
        readGlobs2(d, "/usr/share/mime/globs2");
        readAliases(d, "/usr/share/mime/aliases");
        return d;
    }();
    return data;
}

// Dynamic identifiers carry their tags, hex-encoded, so that any identifier
// this file hands out can be asked for its MIME type again.
constexpr std::string_view kDynPrefix = "dyn.a";

// An empty MIME type with the extension "a" gives the payload m=;e=a and the identifier
// dyn.a6d3d3b653d61. decodeDynamic relies on this layout and on lower-case hex digits.
std::string makeDynamic(const std::string& mime, const std::string& ext) {
    std::string payload = "m=" + mime + ";e=" + ext;
    static const char* hex = "0123456789abcdef";
    std::string id(kDynPrefix);
    for (unsigned char c : payload) {
        id += hex[c >> 4];
        id += hex[c & 15];
    }
    return id;
}

struct Tags {
    std::string mime;
    std::string ext;
};

// Reverses makeDynamic. A wrong prefix, an odd number of digits, an upper-case or foreign digit,
// or a payload lacking either marker yields nothing, so identifiers must arrive here with their
// case unchanged.
std::optional<Tags> decodeDynamic(std::string_view id) {
    if (id.substr(0, kDynPrefix.size()) != kDynPrefix) return std::nullopt;
    std::string_view h = id.substr(kDynPrefix.size());
    if (h.size() % 2) return std::nullopt;
    std::string payload;
    for (std::size_t i = 0; i < h.size(); i += 2) {
        auto v = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = v(h[i]), lo = v(h[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        payload += static_cast<char>(hi * 16 + lo);
    }
    auto sep = payload.find(";e=");
    if (payload.compare(0, 2, "m=") != 0 || sep == std::string::npos) return std::nullopt;
    return Tags{payload.substr(2, sep - 2), payload.substr(sep + 3)};
}

const KnownType* knownByUTI(std::string_view uti) {
    std::string l = lower(uti);
    for (auto& k : knownTypes())
        if (l == k.uti) return &k;
    return nullptr;
}

const KnownType* knownByMime(std::string_view mime) {
    for (auto& k : knownTypes())
        if (mime == k.mime) return &k;
    return nullptr;
}

std::string identifierForMime(const std::string& mime, const std::string& ext) {
    if (auto* k = knownByMime(mime)) return k->uti;
    return makeDynamic(mime, ext);
}

// The tags of an identifier: well-known, dynamic, or none.
std::optional<Tags> tagsOf(std::string_view uti) {
    if (auto* k = knownByUTI(uti)) {
        const auto& d = mimeData();
        auto e = d.mimeToExt.find(k->mime);
        return Tags{k->mime, e == d.mimeToExt.end() ? std::string() : e->second};
    }
    return decodeDynamic(uti);
}

}  // namespace

std::string UTTypeCreatePreferredIdentifierForTag(std::string_view tagClass, std::string_view tag,
                                                  const char* /*conformingTo*/) {
    const auto& d = mimeData();
    if (tagClass == kUTTagClassMIMEType) {
        std::string mime = lower(tag);
        // Aliases are resolved before the lookups below, and in one step: the result is not looked
        // up as an alias again.
        if (auto a = d.aliases.find(mime); a != d.aliases.end()) mime = a->second;
        auto e = d.mimeToExt.find(mime);
        return identifierForMime(mime, e == d.mimeToExt.end() ? std::string() : e->second);
    }
    // Any other tag class is treated as an extension, expected without its leading dot.
    std::string ext = lower(tag);
    auto m = d.extToMime.find(ext);
    if (m == d.extToMime.end()) return makeDynamic("", ext);
    return identifierForMime(m->second, ext);
}

std::optional<std::string> UTTypeCopyPreferredTagWithClass(std::string_view identifier, std::string_view tagClass) {
    auto tags = tagsOf(identifier);
    if (!tags) return std::nullopt;
    // An unknown class selects an empty string, which is then reported as none; binding it to the
    // reference keeps the temporary alive.
    const std::string& v = tagClass == kUTTagClassMIMEType            ? tags->mime
                           : tagClass == kUTTagClassFilenameExtension ? tags->ext
                                                                      : std::string();
    if (v.empty()) return std::nullopt;
    return v;
}

bool UTTypeEqual(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

bool UTTypeConformsTo(std::string_view identifier, std::string_view conformsTo) {
    // Tested first so that an identifier conforms to itself even when it has no tags.
    if (UTTypeEqual(identifier, conformsTo)) return true;
    std::string target = lower(conformsTo);
    auto tags = tagsOf(identifier);
    if (!tags) {
        // Abstract types of the hierarchy.
        std::string id = lower(identifier);
        if (target == kUTTypeItem) return id.rfind("public.", 0) == 0;
        if (id == kUTTypeImage || id == kUTTypeText || id == kUTTypeAudiovisualContent)
            return target == kUTTypeContent || target == kUTTypeData;
        if (id == kUTTypeMovie || id == kUTTypeAudio)
            return target == kUTTypeAudiovisualContent || target == kUTTypeContent || target == kUTTypeData;
        return false;
    }
    // Whatever has tags stands for a kind of file, so it counts as item and data, even a dynamic
    // identifier without a MIME type.
    if (target == kUTTypeItem || target == kUTTypeData) return true;
    std::vector<std::string> parents;
    const std::string& mime = tags->mime;
    // image/png gives "image"; an empty MIME type gives an empty part, which adds no parents.
    auto top = mime.substr(0, mime.find('/'));
    if (top == "image") parents = {kUTTypeImage, kUTTypeContent};
    if (top == "text") parents = {kUTTypeText, kUTTypeContent};
    if (top == "video") parents = {kUTTypeMovie, kUTTypeAudiovisualContent, kUTTypeContent};
    if (top == "audio") parents = {kUTTypeAudio, kUTTypeAudiovisualContent, kUTTypeContent};
    // These add to the parents above. For application/pdf the top-level part supplies none, so
    // they all come from the table.
    if (auto* k = knownByUTI(identifier))
        for (auto* p : k->parents) parents.emplace_back(p);
    return std::find(parents.begin(), parents.end(), target) != parents.end();
}

}  // namespace foundation
