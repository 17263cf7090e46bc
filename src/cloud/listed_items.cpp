/*
 * Builds a folder's listing from one block of text and one of fixed-size items, then turns it into
 * the records the browser stores. Items keep their reading order: order() only works out positions
 * for display and marks shared names, and record() reads both. add(), truncate() and append() drop
 * these findings, so order() has to run after the last change. Ids are to be stored before
 * intoRecords(), which moves the listing away.
 */
#include "cloud/listed_items.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "cloud/item_path.h"
#include "cloud/key_sort.h"
#include "cloud/large_pages.h"
#include "cloud/name_order.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Value;

// Room at least doubles when it runs out, so a listing read in many parts is not moved for each
// one: with 1000 bytes of room and 900 used, asking for 200 more reserves 2000, not 1100.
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

// The old order has no place for the new item, so it goes. The item's texts start at the block's
// present end and must all be added before the next add(). The reference holds only until the
// items next grow.
ListedItem& BLListedItems::add() {
    order_.clear();
    sharedName_.clear();
    forgetByName();
    ListedItem& item = items_.emplace_back();
    item.text = static_cast<std::uint32_t>(text_.size());
    return item;
}

// Offsets are not checked again, so the texts of the items that stay must end at or before `text`.
// Counts beyond the present ones cut nothing.
void BLListedItems::truncate(std::size_t items, std::size_t text) {
    order_.clear();
    sharedName_.clear();
    forgetByName();
    if (items < items_.size()) items_.resize(items);
    if (text < text_.size()) text_.resize(text);
}

bool BLListedItems::append(const BLListedItems& other) {
    // Asked before anything is changed, so a refusal leaves items, texts and order as they were.
    if (!reserve(other.count(), other.textSize())) return false;
    order_.clear();
    sharedName_.clear();
    forgetByName();
    const auto shift = static_cast<std::uint32_t>(text_.size());
    text_.append(other.text_);
    const std::size_t from = items_.size();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    // With 100 bytes here before, a text at 20 in the other block now stands at 120.
    for (std::size_t i = from; i < items_.size(); ++i) items_[i].text += shift;
    return true;
}

// Shared names are marked here and nowhere else, so a record made without order() never carries an
// id.
void BLListedItems::order() {
    std::vector<std::string_view> names(items_.size());
    std::vector<std::uint8_t> groups(items_.size());  // folders, then files
    for (std::size_t i = 0; i < items_.size(); ++i) {
        names[i] = name(items_[i]);
        groups[i] = items_[i].folder ? 0 : 1;
    }
    order_ = orderNames(names, groups);
    markSharedNames();
}

// The flag is needed beside the list, as an empty list is also the known answer for a folder
// without ids.
void BLListedItems::forgetByName() {
    byName_.clear();
    nameRepeats_.clear();
    byNameKnown_ = false;
}

// Equal names are neighbours in this order. With names a, a, b at positions 4, 7, 2, step 0 marks
// items 4 and 7 as shared and sets nameRepeats_[0]; the last of a run stays unset, which is how
// identified() knows to keep it.
void BLListedItems::markSharedNames() {
    sharedName_.clear();
    byName_ = identifiedByName();
    byNameKnown_ = true;
    nameRepeats_.clear();
    const std::vector<std::uint32_t>& byName = byName_;
    // The items come scattered over the block: each is asked for some
    // places ahead, its name a few places after that.
    constexpr std::size_t kItemsAhead = 16, kNamesAhead = 8;
    for (std::size_t k = 0; k + 1 < byName.size(); ++k) {
        if (k + kItemsAhead < byName.size()) __builtin_prefetch(&items_[byName[k + kItemsAhead]]);
        if (k + kNamesAhead < byName.size()) __builtin_prefetch(text_.data() + items_[byName[k + kNamesAhead]].text);
        if (name(items_[byName[k]]) != name(items_[byName[k + 1]])) continue;
        if (sharedName_.empty()) {
            sharedName_.resize(items_.size());
            nameRepeats_.resize(byName.size());
        }
        sharedName_[byName[k]] = sharedName_[byName[k + 1]] = true;
        nameRepeats_[k] = true;
    }
}

objc::Value BLListedItems::record(std::size_t i) const {
    const std::size_t at = positionOf(i);
    const ListedItem& item = items_[at];
    const bool withID = carriesID(at);
    std::vector<Value> rec;
    rec.reserve(item.folder ? 3 : withID ? 6 : item.hasURI ? 5 : 4);
    rec.emplace_back(name(item));
    rec.emplace_back(NSDate::fromUnix(item.modified));
    rec.emplace_back(item.size);
    if (!item.folder) {
        rec.emplace_back(item.hasRevision ? Value(revision(item)) : Value(false));
        // The false holds the address's place, so that an id is found at index 5 whether or not
        // the file has an address.
        if (item.hasURI) rec.emplace_back(uri(item));
        else if (withID) rec.emplace_back(false);
        if (withID) rec.emplace_back(id(item));
    }
    return NSArray::create(std::move(rec));
}

// Has to give the same fields in the same order as record(). `out` needs room for six, and its
// texts point into this listing's block, so they last only while that stays unchanged.
std::size_t BLListedItems::recordFields(std::size_t i, foundation::PlainField* out) const {
    using Kind = foundation::PlainField::Kind;
    const std::size_t at = positionOf(i);
    const ListedItem& item = items_[at];
    const bool withID = carriesID(at);
    std::size_t n = 0;
    out[n++] = {Kind::Text, name(item), 0, 0};
    out[n++] = {Kind::Date, {}, 0, item.modified - NSDate::kUnixOffset};
    out[n++] = {Kind::Integer, {}, item.size, 0};
    if (!item.folder) {
        out[n++] = item.hasRevision ? foundation::PlainField{Kind::Text, revision(item), 0, 0}
                                    : foundation::PlainField{Kind::Bool, {}, 0, 0};
        if (item.hasURI) out[n++] = {Kind::Text, uri(item), 0, 0};
        else if (withID) out[n++] = {Kind::Bool, {}, 0, 0};
        if (withID) out[n++] = {Kind::Text, id(item), 0, 0};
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

// Owns the listing, which keeps the texts handed out by fields() in place while the store lives.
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
    // Only identified() reads these, and the store never calls it. The order and the shared-name
    // marks stay, because record() needs them.
    forgetByName();
    byName_.shrink_to_fit();
    nameRepeats_.shrink_to_fit();
    return NSArray::create(std::make_unique<ListedStore>(std::move(*this)));
}

std::vector<std::uint32_t> BLListedItems::identifiedByName() const {
    std::vector<std::uint32_t> read;  // positions in the order read
    read.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hasID) read.push_back(static_cast<std::uint32_t>(i));
    if (read.empty()) return read;
    std::vector<std::string_view> names(read.size());
    for (std::size_t k = 0; k < read.size(); ++k) names[k] = name(items_[read[k]]);
    // A name's bytes are its own sort key (names hold no NUL), read in place
    // from the text block: the sort reads up to eight bytes past its last
    // key, so a block without that room is read from a padded copy.
    const std::string* block = &text_;
    std::string padded;
    if (text_.capacity() - text_.size() < 8) {
        padded.reserve(text_.size() + 8);
        padded.append(text_).append(8, '\0');
        block = &padded;
    }
    // The spans hold offsets, not pointers, so they fit the padded copy as well as the block
    // itself.
    std::vector<KeySpan> spans(read.size());
    for (std::size_t k = 0; k < read.size(); ++k) spans[k] = {items_[read[k]].text, items_[read[k]].nameLength};
    const std::vector<std::uint32_t> order = orderByKeys(reinterpret_cast<const std::uint8_t*>(block->data()), spans,
                                                         names);
    std::vector<std::uint32_t> out(order.size());
    // The sort answers with indexes into `read`, not item positions: with read 2, 5, 9 and order
    // 1, 0, 2 the result is 5, 2, 9.
    for (std::size_t k = 0; k < order.size(); ++k) out[k] = read[order[k]];
    return out;
}

std::vector<const ListedItem*> BLListedItems::identified() const {
    std::vector<std::uint32_t> found;
    if (!byNameKnown_) found = identifiedByName();
    const std::vector<std::uint32_t>& byName = byNameKnown_ ? byName_ : found;
    // Of equal names the one read last comes last, and is the one kept.
    // Where order() compared the names already, its findings stand: a
    // large folder's items are not read again for them.
    std::vector<const ListedItem*> out;
    out.reserve(byName.size());
    if (byNameKnown_) {
        // An index past the end of nameRepeats_ counts as not repeated, since it stays empty when
        // no name is shared.
        for (std::size_t k = 0; k < byName.size(); ++k)
            if (k >= nameRepeats_.size() || !nameRepeats_[k]) out.push_back(&items_[byName[k]]);
        return out;
    }
    // Keeps the last of each run: of a, a, b the second a and the b.
    for (std::size_t k = 0; k < byName.size(); ++k)
        if (k + 1 == byName.size() || name(items_[byName[k + 1]]) != name(items_[byName[k]]))
            out.push_back(&items_[byName[k]]);
    return out;
}

void BLListedItems::storeIdentifiers(NSDictionary& account, std::string_view folderPath) const {
    objc::Ref<NSDictionary> fh = account.objectForKey("fh").ref<NSDictionary>();
    if (!fh) {
        fh = NSDictionary::create();
        account.setObjectForKey(Value(fh), "fh");
    }
    // Each name comes once here, so no path is given twice to the merge.
    const std::vector<const ListedItem*> ids = identified();
    if (ids.empty()) return;
    // In name order the paths come in key order too: one merge into the
    // map, which stays a block of texts when it is one.
    foundation::TextPairs pairs;
    std::string key = itemPath(folderPath, "");
    const std::size_t base = key.size();
    pairs.reserve(ids.size(), ids.size() * (base + 16));
    for (const ListedItem* item : ids) {
        // Cutting back to the folder's part lets one buffer serve for every path.
        key.resize(base);
        key.append(name(*item));
        pairs.add(key, id(*item));
    }
    fh->mergeTexts(pairs);
}

}  // namespace bl
