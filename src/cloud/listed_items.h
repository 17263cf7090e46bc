#pragma once
// A folder's listing as read from the service's replies, before it is
// stored: every text in one block and one fixed-size entry per item, so
// that reading and ordering a large folder allocates a few blocks instead
// of objects for each item. The records the browser keeps are made from it
// when the listing is stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/collections.h"

namespace bl {

struct ListedItem {
    // The item's texts stand one after the other in the listing's text
    // block from `text` on: name, revision, download address, id.
    std::uint32_t text = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t revisionLength = 0;
    std::uint32_t uriLength = 0;
    std::uint32_t idLength = 0;
    // Beside the lengths, in what would be padding before the size.
    bool folder = false;
    bool hasRevision = false;
    bool hasURI = false;
    bool hasID = false;
    std::int64_t size = 0;
    double modified = 0;  // seconds since 1970
};
static_assert(sizeof(ListedItem) == 40, "one entry per item: kept small for folders of many items");

class BLListedItems {
public:
    std::size_t count() const { return items_.size(); }
    // The item at a position of the present order.
    const ListedItem& operator[](std::size_t i) const { return items_[order_.empty() ? i : order_[i]]; }
    std::string_view name(const ListedItem& item) const { return {text_.data() + item.text, item.nameLength}; }
    std::string_view revision(const ListedItem& item) const {
        return {text_.data() + item.text + item.nameLength, item.revisionLength};
    }
    std::string_view uri(const ListedItem& item) const {
        return {text_.data() + item.text + item.nameLength + item.revisionLength, item.uriLength};
    }
    std::string_view id(const ListedItem& item) const {
        return {text_.data() + item.text + item.nameLength + item.revisionLength + item.uriLength, item.idLength};
    }

    // Building, in the order read. Room for `items` more items and `bytes`
    // more text; false when the text would pass what offsets can address.
    bool reserve(std::size_t items, std::size_t bytes);
    // A new item whose texts are appended next, name first.
    ListedItem& add();
    // Appends a text of the item added last; reserve must have made room.
    void addText(std::string_view s) { text_.append(s); }
    // A text appended at `at`, for changing it in place.
    char* textAt(std::size_t at) { return text_.data() + at; }
    std::size_t textSize() const { return text_.size(); }
    std::size_t textCapacity() const { return text_.capacity(); }
    // Drops what was added after count() and textSize() were `items` and `text`.
    void truncate(std::size_t items, std::size_t text);
    // Adds the items of `other` after these, in their order; false when
    // the texts together would pass what offsets can address.
    bool append(const BLListedItems& other);

    // Folders first, then files, each by name in the file manager's order;
    // equal names keep the order they were read in.
    void order();

    // The records as the browser stores them, in the present order: an
    // NSArray [name, modified, size] for a folder; a file adds its revision
    // (text, or false) and its download address where it has one. A file
    // whose name another item of the folder has too adds its id after the
    // address (false in its place when it has none): the name alone does
    // not tell which of them the record is.
    objc::Ref<foundation::NSArray> records() const;
    // The same records, kept in this listing's block behind the array and
    // made one by one as they are asked for; the listing is moved into it.
    objc::Ref<foundation::NSArray> intoRecords() &&;
    // Element i's record as records() makes it.
    objc::Value record(std::size_t i) const;
    // Element i's record as plain fields, for writing it out unmade.
    std::size_t recordFields(std::size_t i, foundation::PlainField* out) const;

    // Puts each item's id under its path in the account's "fh" map, made
    // when missing; a name listed twice keeps the id listed last.
    void storeIdentifiers(foundation::NSDictionary& account, std::string_view folderPath) const;
    // The items with ids in the byte order of their names, one per name:
    // of a name listed twice, the one listed last.
    std::vector<const ListedItem*> identified() const;

private:
    // Positions (in the order read) of the items with ids, by the bytes of
    // their names; equal names in the order read.
    std::vector<std::uint32_t> identifiedByName() const;
    // Notes the items with ids whose name another item with an id has too.
    void markSharedNames();
    void forgetByName();
    std::size_t positionOf(std::size_t i) const { return order_.empty() ? i : order_[i]; }
    bool carriesID(std::size_t at) const {
        return at < sharedName_.size() && sharedName_[at] && !items_[at].folder && items_[at].hasID;
    }

    std::string text_;
    std::vector<ListedItem> items_;     // in the order read
    std::vector<std::uint32_t> order_;  // positions in display order, once ordered
    std::vector<bool> sharedName_;      // by position in the order read; empty when no name is shared
    // identifiedByName() as order() found it, for identified(); empty, and
    // found again, once the items change.
    std::vector<std::uint32_t> byName_;
    // By position in byName_: whether the next name there is the same;
    // empty when no name is shared.
    std::vector<bool> nameRepeats_;
    bool byNameKnown_ = false;
};

}  // namespace bl
