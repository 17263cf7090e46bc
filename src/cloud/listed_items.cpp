#include "cloud/listed_items.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cloud/large_pages.h"
#include "cloud/listing.h"
#include "cloud/name_order.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Value;

namespace {

// Eight bytes from `at` as a big-endian number, zeros past the end: orders
// like the bytes themselves whenever the two differ there (names hold no
// NUL, so a zero never ties with a byte of a longer name).
std::uint64_t bytePrefix(std::string_view s, std::size_t at = 0) {
    unsigned char b[8] = {};
    if (at < s.size()) std::memcpy(b, s.data() + at, std::min<std::size_t>(8, s.size() - at));
    std::uint64_t v = 0;
    for (unsigned char c : b) v = v << 8 | c;
    return v;
}

}  // namespace

bool BLListedItems::reserve(std::size_t items, std::size_t bytes) {
    if (bytes > std::numeric_limits<std::uint32_t>::max() - text_.size()) return false;
    if (text_.capacity() < text_.size() + bytes) {
        text_.reserve(std::max(text_.size() + bytes, text_.capacity() * 2));
        preferLargePages(text_.data() + text_.size(), text_.capacity() - text_.size());
    }
    if (items_.capacity() < items_.size() + items) {
        items_.reserve(std::max(items_.size() + items, items_.capacity() * 2));
        preferLargePages(items_.data() + items_.size(), (items_.capacity() - items_.size()) * sizeof(ListedItem));
    }
    return true;
}

ListedItem& BLListedItems::add() {
    order_.clear();
    ListedItem& item = items_.emplace_back();
    item.text = static_cast<std::uint32_t>(text_.size());
    return item;
}

void BLListedItems::truncate(std::size_t items, std::size_t text) {
    order_.clear();
    if (items < items_.size()) items_.resize(items);
    if (text < text_.size()) text_.resize(text);
}

bool BLListedItems::append(const BLListedItems& other) {
    if (!reserve(other.count(), other.textSize())) return false;
    order_.clear();
    const auto shift = static_cast<std::uint32_t>(text_.size());
    text_.append(other.text_);
    const std::size_t from = items_.size();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    for (std::size_t i = from; i < items_.size(); ++i) items_[i].text += shift;
    return true;
}

void BLListedItems::order() {
    std::vector<std::string_view> names(items_.size());
    std::vector<std::uint8_t> groups(items_.size());  // folders, then files
    for (std::size_t i = 0; i < items_.size(); ++i) {
        names[i] = name(items_[i]);
        groups[i] = items_[i].folder ? 0 : 1;
    }
    order_ = orderNames(names, groups);
}

objc::Value BLListedItems::record(std::size_t i) const {
    const ListedItem& item = (*this)[i];
    std::vector<Value> rec;
    rec.reserve(item.folder ? 3 : item.hasURI ? 5 : 4);
    rec.emplace_back(name(item));
    rec.emplace_back(NSDate::fromUnix(item.modified));
    rec.emplace_back(item.size);
    if (!item.folder) {
        rec.emplace_back(item.hasRevision ? Value(revision(item)) : Value(false));
        if (item.hasURI) rec.emplace_back(uri(item));
    }
    return NSArray::create(std::move(rec));
}

std::size_t BLListedItems::recordFields(std::size_t i, foundation::PlainField* out) const {
    using Kind = foundation::PlainField::Kind;
    const ListedItem& item = (*this)[i];
    std::size_t n = 0;
    out[n++] = {Kind::Text, name(item), 0, 0};
    out[n++] = {Kind::Date, {}, 0, item.modified - NSDate::kUnixOffset};
    out[n++] = {Kind::Integer, {}, item.size, 0};
    if (!item.folder) {
        out[n++] = item.hasRevision ? foundation::PlainField{Kind::Text, revision(item), 0, 0}
                                    : foundation::PlainField{Kind::Bool, {}, 0, 0};
        if (item.hasURI) out[n++] = {Kind::Text, uri(item), 0, 0};
    }
    return n;
}

objc::Ref<NSArray> BLListedItems::records() const {
    std::vector<Value> out;
    out.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) out.push_back(record(i));
    return NSArray::create(std::move(out));
}

namespace {

class ListedStore final : public foundation::ArrayStore {
public:
    explicit ListedStore(BLListedItems items) : items_(std::move(items)) {}
    std::size_t count() const override { return items_.count(); }
    Value element(std::size_t i) const override { return items_.record(i); }
    std::size_t fields(std::size_t i, foundation::PlainField* out) const override {
        return items_.recordFields(i, out);
    }

private:
    BLListedItems items_;
};

}  // namespace

objc::Ref<NSArray> BLListedItems::intoRecords() && {
    // Kept as long as the folder's listing is: no room left over.
    text_.shrink_to_fit();
    items_.shrink_to_fit();
    return NSArray::create(std::make_unique<ListedStore>(std::move(*this)));
}

std::vector<const ListedItem*> BLListedItems::identified() const {
    // Sixteen bytes compared as two numbers: names of a folder often share
    // their first eight ("Invoice 1..."), seldom sixteen.
    struct IdEntry {
        std::uint64_t prefix[2];
        std::string_view name;
        std::uint32_t index;  // in the order read
    };
    std::vector<IdEntry> ids;
    ids.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hasID) {
            const std::string_view n = name(items_[i]);
            ids.push_back({{bytePrefix(n), bytePrefix(n, 8)}, n, static_cast<std::uint32_t>(i)});
        }
    // Of equal names the one read last comes last, and is the one kept.
    std::sort(ids.begin(), ids.end(), [](const IdEntry& x, const IdEntry& y) {
        if (x.prefix[0] != y.prefix[0]) return x.prefix[0] < y.prefix[0];
        if (x.prefix[1] != y.prefix[1]) return x.prefix[1] < y.prefix[1];
        const std::size_t common = std::min<std::size_t>(16, std::min(x.name.size(), y.name.size()));
        int r = x.name.substr(common).compare(y.name.substr(common));
        return r != 0 ? r < 0 : x.index < y.index;
    });
    std::vector<const ListedItem*> out;
    out.reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (k + 1 == ids.size() || ids[k + 1].name != ids[k].name) out.push_back(&items_[ids[k].index]);
    return out;
}

void BLListedItems::storeIdentifiers(NSDictionary& account, std::string_view folderPath) const {
    objc::Ref<NSDictionary> fh = account.objectForKey("fh").ref<NSDictionary>();
    if (!fh) {
        fh = NSDictionary::create();
        account.setObjectForKey(Value(fh), "fh");
    }
    const std::vector<const ListedItem*> ids = identified();
    if (ids.empty()) return;
    // In name order the paths come in key order too: one merge into the
    // map, which stays a block of texts when it is one.
    foundation::TextPairs pairs;
    std::string key = itemPath(folderPath, "");
    const std::size_t base = key.size();
    pairs.reserve(ids.size(), ids.size() * (base + 16));
    for (const ListedItem* item : ids) {
        key.resize(base);
        key.append(name(*item));
        pairs.add(key, id(*item));
    }
    fh->mergeTexts(pairs);
}

}  // namespace bl
