#include "cloud/listing.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cloud/byte_words.h"
#include "cloud/contents_runs.h"
#include "cloud/date_text.h"
#include "cloud/json_numbers.h"
#include "cloud/large_pages.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "cloud/side_by_side.h"
#include "cloud/url_text.h"

namespace bl {

using foundation::NSDate;
using objc::Value;

namespace {

// What one listed item holds under the keys that its service reads. The
// texts are views into the parsed document, valid while the page is read.
struct Item {
    bool folder = false;
    bool hasName = false;
    bool hasRevision = false;
    bool hasURI = false;
    bool hasID = false;
    bool idIsNumber = false;
    std::string_view name;
    std::string_view revision;
    std::string_view uri;
    std::string_view id;
    std::int64_t idNumber = 0;
    std::int64_t size = 0;
    double modified = 0;
};

std::int64_t integerValueOfText(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::uint64_t v = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (v > limit)
            return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
}

// Which of the keys its service reads an item key is. Candidates are
// looked up by length, so most keys are compared with one wanted key at
// most; where two wanted keys are the same text the first field listed
// wins.
class ItemKeys {
public:
    enum Field : std::uint8_t { Type, Name, Size, Date, Revision, ID, URI, Other };

    explicit ItemKeys(const BLCloudService& d) {
        add(Type, d.typeKey);
        add(Name, d.nameKey);
        add(Size, d.sizeKey);
        add(Date, d.dateKey);
        if (d.revisionKey) add(Revision, *d.revisionKey);
        if (d.idKey) add(ID, *d.idKey);
        if (d.fileURIKey) add(URI, *d.fileURIKey);
        std::stable_sort(entries_, entries_ + count_,
                         [](const Entry& a, const Entry& b) { return a.key.size() < b.key.size(); });
        std::size_t e = 0;
        for (std::size_t length = 0; length <= kLongest; ++length) {
            while (e < count_ && entries_[e].key.size() < length) ++e;
            first_[length] = static_cast<std::uint8_t>(e);
        }
    }

    Field find(std::string_view key) const {
        if (key.size() >= kLongest) return Other;
        for (std::size_t e = first_[key.size()]; e < first_[key.size() + 1]; ++e)
            if (same(entries_[e].key.data(), key.data(), key.size())) return entries_[e].field;
        return Other;
    }

private:
    static constexpr std::size_t kLongest = 64;  // longer keys are none of them
    struct Entry {
        std::string_view key;
        Field field;
    };
    // In place and without a loop: keys are a few bytes, too few for a
    // call to pay, and their lengths vary too much for a loop's end to be
    // foreseen. Two loads that overlap cover every byte of the key.
    template <typename Word>
    static bool sameEnds(const char* a, const char* b, std::size_t n) {
        Word x0, y0, x1, y1;
        std::memcpy(&x0, a, sizeof(Word));
        std::memcpy(&y0, b, sizeof(Word));
        std::memcpy(&x1, a + n - sizeof(Word), sizeof(Word));
        std::memcpy(&y1, b + n - sizeof(Word), sizeof(Word));
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    static bool same(const char* a, const char* b, std::size_t n) {
        if (n >= 8) return n <= 16 ? sameEnds<std::uint64_t>(a, b, n) : std::memcmp(a, b, n) == 0;
        if (n >= 4) return sameEnds<std::uint32_t>(a, b, n);
        if (n == 0) return true;
        return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
    }
    void add(Field field, std::string_view key) {
        if (key.size() < kLongest) entries_[count_++] = {key, field};
    }
    Entry entries_[7];
    std::size_t count_ = 0;
    std::uint8_t first_[kLongest + 1] = {};
};

// The object of an element known to be one.
simdjson::dom::object objectOf(simdjson::dom::element v) {
    simdjson::dom::object o;
    if (v.get_object().get(o)) return {};  // not reached: callers check first
    return o;
}

std::int64_t numberValue(simdjson::dom::element v) {
    using simdjson::dom::element_type;
    switch (v.type()) {
        case element_type::INT64:
            return v.get_int64().value_unsafe();
        case element_type::UINT64: {
            std::uint64_t u = v.get_uint64().value_unsafe();
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        case element_type::DOUBLE: {
            double d = v.get_double().value_unsafe();
            if (!(d == d)) return 0;
            if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
            if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(d);
        }
        default:
            return 0;
    }
}

bool textValue(simdjson::dom::element v, std::string_view& out) {
    if (!v.is_string()) return false;
    out = v.get_string().value_unsafe();
    return true;
}

void readItem(const BLCloudService& d, const ItemKeys& keys, const DateTextReader& dates,
              simdjson::dom::element itemValue, Item& item) {
    using simdjson::dom::element_type;
    if (!itemValue.is_object()) return;  // not a dictionary: skipped (hasName false)
    for (auto [key, v] : objectOf(itemValue)) {
        switch (keys.find(key)) {
            case ItemKeys::Type:
                if (!d.folderValue) {
                    item.folder = v.is_bool() && v.get_bool().value_unsafe();
                } else if (*d.folderValue == kPresenceMarker) {
                    item.folder = true;
                } else {
                    std::string_view s;
                    item.folder = textValue(v, s) && s == *d.folderValue;
                }
                break;
            case ItemKeys::Name:
                item.hasName = textValue(v, item.name);
                break;
            case ItemKeys::Size: {
                std::string_view s;
                if (v.is_number()) item.size = numberValue(v);
                else if (textValue(v, s)) item.size = integerValueOfText(s);
                else item.size = 0;
                break;
            }
            case ItemKeys::Date: {
                std::string_view s;
                item.modified = 0;
                if (textValue(v, s))
                    if (auto t = dates.read(s)) item.modified = *t;
                break;
            }
            case ItemKeys::Revision:
                item.hasRevision = textValue(v, item.revision);
                break;
            case ItemKeys::ID:
                item.hasID = false;
                if (textValue(v, item.id)) {
                    item.idIsNumber = false;
                    item.hasID = true;
                } else if (v.type() == element_type::INT64 || v.type() == element_type::UINT64) {
                    item.idIsNumber = true;
                    item.idNumber = numberValue(v);
                    item.hasID = true;
                }
                break;
            case ItemKeys::URI:
                item.hasURI = textValue(v, item.uri);
                break;
            case ItemKeys::Other:
                break;
        }
    }
}

// Longer than any file name: the device's file systems take 255
// characters, of at most four bytes each. A reply may hold a name of any
// length, and the browser would lay it out on screen.
constexpr std::size_t kLongestName = 1024;

// The name under which an item is listed (before any "/" in it becomes
// ":", and unless it holds a NUL), or none for a name that cannot stand as
// a path component: the name is joined into item paths and cache paths, so
// "..", "." and "" would leave the folder, a "/" would name another item,
// and no folder takes a name past kLongestName.
std::optional<std::string_view> listedName(const BLCloudService& d, std::string_view raw) {
    if (d.nameIsPath) {
        while (raw.size() > 1 && raw.back() == '/') raw.remove_suffix(1);
        std::size_t slash = raw.rfind('/');
        if (slash != std::string_view::npos) raw.remove_prefix(slash + 1);
    }
    if (raw.empty() || raw == "." || raw == ".." || raw.size() > kLongestName) return std::nullopt;
    return raw;
}

// Bit 0 when the eight bytes of `w` hold a NUL, bit 1 when they hold a "/".
inline unsigned pathBytesOf(std::uint64_t w) {
    return (zeroBytes(w) ? 1u : 0u) | (zeroBytes(w ^ (kEveryByte * '/')) ? 2u : 0u);
}

// What a name holds that a path cannot: bit 0 for a NUL, bit 1 for a "/".
// Read a word at a time, the last word overlapping the one before, since
// names are short and a loop per byte would cost more than the copy.
unsigned pathBytes(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) {
        unsigned found = 0;
        std::uint64_t w;
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, p + i, 8);
            found |= pathBytesOf(w);
        }
        std::memcpy(&w, p + n - 8, 8);
        return found | pathBytesOf(w);
    }
    if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return pathBytesOf(std::uint64_t{head} << 32 | tail);
    }
    unsigned found = 0;
    for (char c : {p[0], p[n / 2], p[n - 1]}) found |= (c == '\0' ? 1u : 0u) | (c == '/' ? 2u : 0u);
    return found;  // n > 0: listed names are never empty
}

// Copies one item into the listing, unless its name cannot be listed.
void addItem(const BLCloudService& d, const Item& item, BLListedItems& out) {
    std::optional<std::string_view> name = listedName(d, item.name);
    if (!name) return;
    const unsigned odd = pathBytes(*name);
    if (odd & 1) return;  // no path holds a NUL
    ListedItem& e = out.add();
    const std::size_t at = out.textSize();
    out.addText(*name);
    if (odd & 2) {
        char* stored = out.textAt(at);
        std::replace(stored, stored + name->size(), '/', ':');
    }
    e.nameLength = static_cast<std::uint32_t>(name->size());
    e.folder = item.folder;
    e.size = item.size;
    e.modified = item.modified;
    if ((e.hasRevision = item.hasRevision)) {
        out.addText(item.revision);
        e.revisionLength = static_cast<std::uint32_t>(item.revision.size());
    }
    if ((e.hasURI = item.hasURI)) {
        out.addText(item.uri);
        e.uriLength = static_cast<std::uint32_t>(item.uri.size());
    }
    if ((e.hasID = item.hasID)) {
        std::string_view id = item.id;
        char digits[24];
        if (item.idIsNumber)
            id = std::string_view(
                digits,
                static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, item.idNumber).ptr - digits));
        out.addText(id);
        e.idLength = static_cast<std::uint32_t>(id.size());
    }
}

// From this many items on, a page's second half is read on a second
// thread while this one reads the first.
constexpr std::size_t kReadInTwoFrom = 16384;

// Where the second half of a large array is read, kept between pages so
// that its pages are not fresh every time.
BLListedItems& secondHalf() {
    thread_local BLListedItems kept;
    return kept;
}

// Reads the items of a contents array into `out`, which has room for texts
// of `textBound` bytes; false when a large page's texts pass what offsets
// can address.
bool readItems(const BLCloudService& d, const ItemKeys& keys, const DateTextReader& dates, simdjson::dom::array arr,
               std::size_t textBound, BLListedItems& out) {
    using Position = simdjson::dom::array::iterator;
    auto readRange = [&](Position from, Position to, BLListedItems& into) {
        for (Position at = from; at != to; ++at) {
            Item item;
            readItem(d, keys, dates, *at, item);
            if (item.hasName) addItem(d, item, into);
        }
    };
    const std::size_t n = arr.size();
    if (n < kReadInTwoFrom) {
        readRange(arr.begin(), arr.end(), out);
        return true;
    }
    Position middle = arr.begin();
    for (std::size_t i = 0; i < n / 2; ++i) ++middle;
    // Named by a reference: in the second thread's code the thread-local's
    // own name would stand for that thread's copy.
    BLListedItems& second = secondHalf();
    second.truncate(0, 0);
    if (!second.reserve(n - n / 2, textBound)) return false;
    sideBySide([&] { readRange(middle, arr.end(), second); }, [&] { readRange(arr.begin(), middle, out); });
    const bool joined = out.append(second);
    second.truncate(0, 0);
    return joined;
}

// Not the URL loading system's originOf: `brimlet listing` reads replies
// with this code and loads no network library.
std::string origin(std::string_view address) {
    std::size_t sep = address.find("://");
    if (sep == std::string_view::npos) return {};
    std::size_t slash = address.find('/', sep + 3);
    return std::string(address.substr(0, slash));
}

// The reply with the padding that the parser reads ahead into. A text whose
// own allocation reaches far enough is read in place; any other is copied
// into a buffer kept for the next reply, so large listings do not fault in
// fresh pages every time.
std::string& copyBuffer() {
    thread_local std::string buffer;
    return buffer;
}

simdjson::padded_string_view paddedCopy(std::string_view body) {
    std::string& buffer = copyBuffer();
    const std::size_t need = body.size() + simdjson::SIMDJSON_PADDING;
    if (buffer.size() < need) buffer.resize(need);
    if (!body.empty()) std::memcpy(buffer.data(), body.data(), body.size());
    std::memset(buffer.data() + body.size(), 0, simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(buffer.data(), body.size(), buffer.size());
}

simdjson::padded_string_view padded(const std::string& body) {
    if (body.capacity() >= body.size() + simdjson::SIMDJSON_PADDING) return simdjson::padded_string_view(body);
    return paddedCopy(body);
}

simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// The thread's parser with room for a document of `length` bytes. Its
// buffers are as large as the document and written once through.
simdjson::dom::parser& parserFor(std::size_t length) {
    simdjson::dom::parser& parser = threadParser();
    if (parser.capacity() < length && parser.allocate(length) == simdjson::SUCCESS &&
        parser.doc.allocate(length) == simdjson::SUCCESS) {
        preferLargePages(parser.doc.tape.get(), (length + 3) * sizeof(std::uint64_t));
        preferLargePages(parser.doc.string_buf.get(), 5 * length / 3);
        if (parser.implementation)
            preferLargePages(parser.implementation->structural_indexes.get(), length * sizeof(std::uint32_t));
    }
    return parser;
}

// From this size on a reply's contents are parsed a run of elements at a
// time: the parser's buffers are then a run's size, and used again for
// every run and page, where the whole reply's would be several times its
// size and fresh each time. A run of 64 KB keeps the parser's buffers
// (about 14 bytes for each of the run's) within the processor's cache.
constexpr std::size_t kRunsFrom = std::size_t{1} << 20;
constexpr std::size_t kRunBytes = std::size_t{64} << 10;

// `text` in a buffer kept for the next, with the parser's padding after it
// and `before` and `after` around it.
simdjson::padded_string_view keptPadded(std::string& buffer, std::string_view before, std::string_view text,
                                        std::string_view after) {
    const std::size_t size = before.size() + text.size() + after.size();
    if (buffer.size() < size + simdjson::SIMDJSON_PADDING) buffer.resize(size + simdjson::SIMDJSON_PADDING);
    char* out = buffer.data();
    out = std::copy(before.begin(), before.end(), out);
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out = std::copy(after.begin(), after.end(), out + text.size());
    std::memset(out, 0, simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(buffer.data(), size, buffer.size());
}

// The reply with its contents array left empty, for reading every other key.
simdjson::padded_string_view withoutContents(std::string_view body, const ContentsRuns& runs) {
    thread_local std::string buffer;
    return keptPadded(buffer, body.substr(0, runs.open + 1), {}, body.substr(runs.close));
}

std::string& runBuffer() {
    thread_local std::string buffer;
    return buffer;
}

simdjson::dom::parser& runParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// Run k of the contents as an array of its own.
simdjson::padded_string_view runOf(std::string_view body, const ContentsRuns& runs, std::size_t k) {
    std::string& buffer = runBuffer();
    const std::size_t from = k == 0 ? runs.open + 1 : runs.cuts[k - 1] + 1;
    const std::size_t to = k < runs.cuts.size() ? runs.cuts[k] : runs.close;
    return keptPadded(buffer, "[", body.substr(from, to - from), "]");
}

// The buffers kept for the next page are given back once one of them has
// grown past a run's size several times over (a page read whole, a run of
// one huge element): pages of the usual size reuse them, and a large reply
// leaves nothing of its size behind once it is read.
void giveBackLargeBuffers() {
    constexpr std::size_t kKeptAtMost = 4 * kRunBytes;
    auto giveBack = [](std::string& s) {
        if (s.capacity() > kKeptAtMost) std::string().swap(s);
    };
    giveBack(copyBuffer());
    giveBack(runBuffer());
    if (threadParser().capacity() > kKeptAtMost) threadParser() = simdjson::dom::parser();
    if (runParser().capacity() > kKeptAtMost) runParser() = simdjson::dom::parser();
    if (secondHalf().textCapacity() > kKeptAtMost) secondHalf() = BLListedItems();
}

std::size_t keptBytes() {
    return copyBuffer().capacity() + runBuffer().capacity() + threadParser().capacity() + runParser().capacity() +
           secondHalf().textCapacity();
}

Ref<NSDictionary> childDictionary(NSDictionary* parent, std::string_view key, bool create) {
    if (!parent) return nullptr;
    Ref<NSDictionary> d = parent->objectForKey(key).ref<NSDictionary>();
    if (!d && create) {
        d = NSDictionary::create();
        parent->setObjectForKey(Value(d), key);
    }
    return d;
}

}  // namespace

std::size_t listingBuffersKept() { return keptBytes(); }

std::optional<std::string> identifierForFilename(int svc, const NSDictionary* account, std::string_view folderPath,
                                                 std::optional<std::string_view> name) {
    const BLCloudService& d = service[static_cast<std::size_t>(svc)];
    std::string path = name ? itemPath(folderPath, *name) : std::string(folderPath);
    if (!d.idKey) return escapePath(path);
    if (account) {
        if (auto* fh = account->objectForKey("fh").as<NSDictionary>()) {
            Value id = fh->objectForKey(path);
            if (id.isString()) return id.str();
        }
    }
    if (path == "/") return d.rootID;
    return std::nullopt;
}

std::string knownAncestor(int svc, const NSDictionary* account, std::string_view folderPath) {
    std::string_view at = folderPath;
    while (at.size() > 1) {
        while (at.size() > 1 && at.back() == '/') at.remove_suffix(1);
        const std::size_t slash = at.rfind('/');
        at = slash == std::string_view::npos || slash == 0 ? std::string_view("/") : at.substr(0, slash);
        if (at == "/" || identifierForFilename(svc, account, at, std::nullopt)) break;
    }
    return at.size() > 1 ? std::string(at) : std::string("/");
}

std::string nextComponent(std::string_view ancestor, std::string_view folderPath) {
    std::string base = itemPath(ancestor, "");
    if (folderPath.size() <= base.size() || folderPath.substr(0, base.size()) != base) return {};
    std::string_view rest = folderPath.substr(base.size());
    return std::string(rest.substr(0, rest.find('/')));
}

std::optional<std::string> listingAddress(int svc, const NSDictionary* account, std::string_view folderPath) {
    const BLCloudService& d = service[static_cast<std::size_t>(svc)];
    std::string hash;
    if (account) {
        if (auto* hashes = account->objectForKey("hash").as<NSDictionary>()) {
            Value h = hashes->objectForKey(folderPath);
            // The hash goes into the query: escaped, so that a hash holding
            // "&" or "#" cannot change the request.
            if (h.isString()) hash = escapeQueryValue(h.str());
        }
    }
    std::optional<std::string> id = identifierForFilename(svc, account, folderPath, std::nullopt);
    if (!id) return std::nullopt;
    return fillTemplate(d.listURLFormat, {*id, hash});
}

bool isFolderRecord(const Value& record) {
    auto* a = record.as<NSArray>();
    return !a || a->count() < 4;
}

void sortEntries(std::vector<Value>& records) {
    std::vector<std::string_view> names;
    std::vector<std::uint8_t> groups;  // folders, then files
    names.reserve(records.size());
    groups.reserve(records.size());
    static const std::string kNone;
    for (const auto& r : records) {
        auto* a = r.as<NSArray>();
        const Value* name = a && a->count() ? &a->items()[0] : nullptr;
        names.emplace_back(name ? name->str() : kNone);
        groups.push_back(isFolderRecord(r) ? 0 : 1);
    }
    // The views point into records that stay put until the moves below.
    std::vector<Value> sorted;
    sorted.reserve(records.size());
    for (std::uint32_t i : orderNames(names, groups)) sorted.push_back(std::move(records[i]));
    records = std::move(sorted);
}

BLListingReader::BLListingReader(int svc, Ref<NSDictionary> account, std::string folderPath, BLListingLimits limits)
    : service_(svc), account_(std::move(account)), folder_(std::move(folderPath)), limits_(limits) {
    first_ = listingAddress(service_, account_.get(), folder_).value_or(std::string());
    origin_ = origin(first_);
    requested_.insert(first_);
}

BLListingReader::BLListingReader(int svc, Ref<NSDictionary> account, std::string folderPath, std::string firstAddress,
                                 BLListingLimits limits)
    : service_(svc),
      account_(std::move(account)),
      folder_(std::move(folderPath)),
      first_(std::move(firstAddress)),
      limits_(limits) {
    origin_ = origin(first_);
    requested_.insert(first_);
}

std::optional<std::string> BLListingReader::addPage(std::string_view body) { return read(paddedCopy(body)); }

std::optional<std::string> BLListingReader::addPage(const std::string& body) { return read(padded(body)); }

std::optional<std::string> BLListingReader::addPage(std::string_view body, std::size_t readable) {
    if (readable < body.size() || readable - body.size() < simdjson::SIMDJSON_PADDING) return read(paddedCopy(body));
    return read(simdjson::padded_string_view(body.data(), body.size(), readable));
}

std::optional<std::string> BLListingReader::read(simdjson::padded_string_view padded) {
    struct GiveBack {
        ~GiveBack() { giveBackLargeBuffers(); }
    } giveBack;
    const BLCloudService& d = service[static_cast<std::size_t>(service_)];
    if (padded.length() > limits_.bytes - bytes_) {
        cut_ = BLListingCut::Bytes;
        return std::nullopt;
    }
    bytes_ += padded.length();
    ++pages_;
    // Every text kept comes from the body and is no longer than it was there.
    const std::size_t pageItems = listed_.count(), pageText = listed_.textSize();
    if (!listed_.reserve(0, padded.length())) return std::nullopt;
    const DateTextReader dates(d.dateFormat);
    const ItemKeys keys(d);
    std::optional<std::string> hash;
    std::optional<std::string> pageMarker;  // token or next address
    std::optional<std::int64_t> total;
    long rawCount = 0;

    std::string_view pageFirstKey, pageSecondKey;
    if (d.pageKeyPath) {
        std::string_view kp = *d.pageKeyPath;
        std::size_t nul = kp.find('\0');
        pageFirstKey = kp.substr(0, nul);
        if (nul != std::string_view::npos) pageSecondKey = kp.substr(nul + 1);
    }

    const std::string_view body(padded.data(), padded.length());
    // A run that does not parse sends the reply to be read whole, as every
    // reply of another shape is: a number out of range is mended there.
    enum Outcome { Failed, Read, ReadWhole };
    auto attempt = [&](const ContentsRuns* runs) {
        simdjson::dom::element doc;
        const simdjson::padded_string_view text = runs ? withoutContents(body, *runs) : padded;
        simdjson::error_code error = parserFor(text.length()).parse(text.data(), text.length(), false).get(doc);
        if (runs) {
            if (error) return ReadWhole;
        } else if (error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) {
            // A number out of range need not cost the whole page.
            if (auto mended = numbersWithinRange(std::string_view(padded.data(), padded.length())))
                error = threadParser().parse(*mended).get(doc);
        }
        if (error) return Failed;
        if (!doc.is_object()) return Failed;
        for (auto [key, v] : objectOf(doc)) {
            if (key == d.contentsKey) {
                if (!v.is_array()) continue;
                simdjson::dom::array arr;
                if (v.get_array().get(arr)) return Failed;
                listed_.truncate(pageItems, pageText);  // the key given twice: the last one counts
                if (!runs) {
                    listed_.reserve(arr.size(), 0);
                    rawCount = static_cast<long>(arr.size());
                    if (!readItems(d, keys, dates, arr, padded.length(), listed_)) return Failed;
                    continue;
                }
                // The runs' own parser: this one's document is still being read.
                simdjson::dom::parser& runParser = bl::runParser();
                listed_.reserve(runs->elements, 0);
                for (std::size_t k = 0; k <= runs->cuts.size(); ++k) {
                    const simdjson::padded_string_view run = runOf(body, *runs, k);
                    if (runParser.capacity() < run.length() && runParser.allocate(run.length()) != simdjson::SUCCESS)
                        return ReadWhole;
                    simdjson::dom::element runDoc;
                    if (runParser.parse(run.data(), run.length(), false).get(runDoc) || runDoc.get_array().get(arr))
                        return ReadWhole;
                    rawCount += static_cast<long>(arr.size());
                    if (!readItems(d, keys, dates, arr, run.length(), listed_)) return Failed;
                }
            } else if (d.listHashKey && key == *d.listHashKey) {
                std::string_view s;
                if (textValue(v, s)) hash = std::string(s);
            } else if (d.paging != Paging::None && key == pageFirstKey) {
                if (pageSecondKey.empty()) {
                    std::string_view s;
                    if (v.is_number()) total = numberValue(v);
                    else if (textValue(v, s)) pageMarker = std::string(s);
                } else if (v.is_object()) {
                    for (auto [k2, v2] : objectOf(v)) {
                        std::string_view s;
                        if (k2 == pageSecondKey && textValue(v2, s)) pageMarker = std::string(s);
                    }
                }
            }
        }
        return Read;
    };
    std::optional<ContentsRuns> runs;
    if (padded.length() >= kRunsFrom) runs = contentsRuns(body, d.contentsKey, kRunBytes);
    Outcome outcome = attempt(runs ? &*runs : nullptr);
    if (outcome == ReadWhole) {
        listed_.truncate(pageItems, pageText);
        hash.reset();
        pageMarker.reset();
        total.reset();
        rawCount = 0;
        outcome = attempt(nullptr);
    }
    if (outcome != Read) {  // not JSON: this page lists nothing
        listed_.truncate(pageItems, pageText);
        return std::nullopt;
    }
    if (hash) hash_ = hash;
    seen_ += rawCount;
    if (total && (!announced_ || *total < *announced_)) announced_ = total;
    if (static_cast<std::size_t>(seen_) > limits_.entries) {
        if (listed_.count() > limits_.entries) listed_.truncate(limits_.entries, listed_[limits_.entries].text);
        cut_ = BLListingCut::Entries;
        return std::nullopt;
    }

    // The next page, if the service says there is one.
    if (rawCount == 0 || first_.empty()) return std::nullopt;
    std::optional<std::string> next;
    switch (d.paging) {
        case Paging::None:
            break;
        case Paging::Offset:
            // A total that grows from page to page is no reason to go on.
            if (announced_ && seen_ < *announced_ && d.pageQueryFormat)
                next = first_ + fillTemplate(*d.pageQueryFormat, {seen_, d.pageSize});
            break;
        case Paging::Token:
            if (pageMarker && !pageMarker->empty() && d.pageQueryFormat)
                next = first_ + fillTemplate(*d.pageQueryFormat, {escapeQueryValue(*pageMarker)});
            break;
        case Paging::Link:
            // The bearer token goes with every page: follow only addresses
            // on the host that the listing started on.
            if (pageMarker && !pageMarker->empty()) {
                if (pageMarker->front() == '/' && (pageMarker->size() < 2 || (*pageMarker)[1] != '/'))
                    next = origin_ + *pageMarker;
                else if (!origin_.empty() && origin(*pageMarker) == origin_) next = *pageMarker;
            }
            break;
    }
    if (!next) return std::nullopt;
    // A page the service gave before, by its address or by its text:
    // following it would go round for ever. Its items are listed once.
    if (!requested_.insert(*next).second) {
        cut_ = BLListingCut::RepeatedPage;
        return std::nullopt;
    }
    if (!bodies_.insert(std::hash<std::string_view>{}(body)).second) {
        listed_.truncate(pageItems, pageText);
        cut_ = BLListingCut::RepeatedPage;
        return std::nullopt;
    }
    if (static_cast<std::size_t>(seen_) >= limits_.entries) {
        cut_ = BLListingCut::Entries;
        return std::nullopt;
    }
    if (pages_ >= limits_.pages) {
        cut_ = BLListingCut::Pages;
        return std::nullopt;
    }
    return next;
}

BLListedItems BLListingReader::takeListing() {
    listed_.order();
    return std::move(listed_);
}

Ref<NSArray> BLListingReader::finish() {
    BLListedItems listing = takeListing();
    if (service[static_cast<std::size_t>(service_)].idKey && account_) listing.storeIdentifiers(*account_, folder_);
    return std::move(listing).intoRecords();
}

Ref<NSArray> parseListing(int svc, std::string_view body, NSDictionary* account, std::string_view folderPath) {
    BLListingReader reader(svc, Ref<NSDictionary>(account), std::string(folderPath));
    reader.addPage(body);
    return reader.finish();
}

Ref<NSArray> parseListing(int svc, const std::string& body, NSDictionary* account, std::string_view folderPath) {
    BLListingReader reader(svc, Ref<NSDictionary>(account), std::string(folderPath));
    reader.addPage(body);
    return reader.finish();
}

Ref<NSArray> parseListing(int svc, const char* body, NSDictionary* account, std::string_view folderPath) {
    return parseListing(svc, std::string_view(body ? body : ""), account, folderPath);
}

namespace {

// A file record's name and revision, and its id where it carries one
// (empty otherwise), read without making a compact one.
bool fileNameAndRevision(const Value* record, const foundation::ArrayStore* store, std::size_t i,
                         std::string_view& name, Value& revision, std::string_view& id) {
    id = {};
    if (record) {
        auto* a = record->as<NSArray>();
        if (!a || a->count() < 4 || !a->items()[0].isString()) return false;
        name = a->items()[0].str();
        revision = a->items()[3];
        if (a->count() >= 6 && a->items()[5].isString()) id = a->items()[5].str();
        return true;
    }
    using Kind = foundation::PlainField::Kind;
    foundation::PlainField f[foundation::ArrayStore::kMaxFields];
    const std::size_t n = store->fields(i, f);
    if (n < 4 || f[0].kind != Kind::Text) return false;
    name = f[0].text;
    if (n >= 6 && f[5].kind == Kind::Text) id = f[5].text;
    switch (f[3].kind) {
        case Kind::Text:
            revision = Value(f[3].text);
            break;
        case Kind::Integer:
            revision = Value(f[3].integer);
            break;
        case Kind::Date:
            revision = Value(foundation::NSDate::create(f[3].date));
            break;
        case Kind::Bool:
            revision = Value(f[3].integer != 0);
            break;
    }
    return true;
}

}  // namespace

std::vector<std::string> staleRevisions(int svc, const NSDictionary* account, std::string_view folderPath,
                                        const NSArray* oldListing, const NSArray& newListing,
                                        std::vector<NamedID>* staleWithIDs) {
    std::vector<std::string> stale;
    if (!oldListing) return stale;
    // A record that carries its id is known by it, and its cache file is
    // its id's; any other by its name's identifier, and its cache file is
    // its name's.
    std::map<std::string, Value, std::less<>> old, oldWithIDs;
    // Names that several files shared: the file now alone under such a
    // name may not be the one whose copy its name's cache file holds.
    std::set<std::string, std::less<>> wereShared;
    std::string_view name, id;
    Value revision;
    // A file whose id is not known is told apart by its path, behind a
    // byte that no id begins with.
    auto keyOf = [&](std::string_view n) {
        return identifierForFilename(svc, account, folderPath, n).value_or('\0' + itemPath(folderPath, n));
    };
    oldListing->forEachElement([&](const Value* r, const foundation::ArrayStore* store, std::size_t i) {
        if (!fileNameAndRevision(r, store, i, name, revision, id)) return true;
        if (id.empty()) {
            old[keyOf(name)] = revision;
        } else {
            oldWithIDs[std::string(id)] = revision;
            wereShared.emplace(name);
        }
        return true;
    });
    if (old.empty() && oldWithIDs.empty()) return stale;
    auto changed = [&](const std::map<std::string, Value, std::less<>>& in, std::string_view key) {
        auto it = in.find(key);
        return it != in.end() && !foundation::plistEqual(it->second, revision);
    };
    newListing.forEachElement([&](const Value* r, const foundation::ArrayStore* store, std::size_t i) {
        if (!fileNameAndRevision(r, store, i, name, revision, id)) return true;
        if (!id.empty()) {
            if (staleWithIDs && changed(oldWithIDs, id)) staleWithIDs->push_back({std::string(name), std::string(id)});
        } else if (wereShared.count(name) || changed(old, keyOf(name))) {
            stale.emplace_back(name);
        }
        return true;
    });
    return stale;
}

Value fileRevision(const NSArray& listing, std::string_view name, std::string_view id) {
    Value found;
    std::string_view recordName, recordID;
    Value revision;
    listing.forEachElement([&](const Value* r, const foundation::ArrayStore* store, std::size_t i) {
        if (!fileNameAndRevision(r, store, i, recordName, revision, recordID) || recordName != name || recordID != id)
            return true;
        found = std::move(revision);
        return false;
    });
    return found;
}

Ref<NSArray> storedListing(const NSDictionary* account, std::string_view folderPath) {
    if (!account) return nullptr;
    auto* items = account->objectForKey("items").as<NSDictionary>();
    return items ? items->objectForKey(folderPath).ref<NSArray>() : nullptr;
}

std::vector<std::string> storeListing(int svc, NSDictionary* account, std::string_view folderPath,
                                      const Ref<NSArray>& listing, const std::optional<std::string>& hash,
                                      std::vector<NamedID>* staleWithIDs) {
    if (!account || !listing) return {};
    Ref<NSDictionary> items = childDictionary(account, "items", true);
    Ref<NSArray> old = items->objectForKey(folderPath).ref<NSArray>();
    std::vector<std::string> stale = staleRevisions(svc, account, folderPath, old.get(), *listing, staleWithIDs);
    items->setObjectForKey(Value(listing), folderPath);
    if (service[static_cast<std::size_t>(svc)].listHashKey && hash)
        childDictionary(account, "hash", true)->setObjectForKey(Value(*hash), folderPath);
    return stale;
}

std::optional<Ref<NSArray>> notModifiedRows(const NSDictionary* account, std::string_view folderPath,
                                            std::size_t rowCount) {
    Ref<NSArray> stored = storedListing(account, folderPath);
    std::size_t count = stored ? stored->count() : 0;
    if (count == rowCount) return std::nullopt;
    return stored ? stored : NSArray::create();
}

}  // namespace bl
