#pragma once
// The listing engine of a folder list: the address of a folder's listing,
// reading each service's reply through its descriptor, the display order,
// the identifiers of items, the stored listings and the stale cached files.
//
// An entry record is an NSArray: [name, modified (NSDate), size (integer)]
// for a folder; a file adds its revision (text, or false) and, where the
// service gives one, its own download address. A file whose name another
// item of its folder has too adds its id after the address (false in the
// address's place when it has none). All account maps ("items",
// "hash", "fh") live in the account record, which is shared by reference.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/item_path.h"  // the listing's callers name items with it
#include "cloud/listed_items.h"
#include "foundation/collections.h"

namespace simdjson {
class padded_string_view;
}

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;

// The service's identifier of the item `name` in `folderPath`, or of the
// folder itself when name is none: for services with ids the "fh" map's
// value, or the service's rootID for the root "/"; the percent-escaped path
// for Dropbox. None when the service gives ids and this one is not known:
// any other item's would address another item.
std::optional<std::string> identifierForFilename(int service, const NSDictionary* account, std::string_view folderPath,
                                                 std::optional<std::string_view> name);

// The address of the first page of a folder's listing: the folder's
// identifier and, for Dropbox, the stored folder hash ("" when none). None
// while the folder's identifier is not known.
std::optional<std::string> listingAddress(int service, const NSDictionary* account, std::string_view folderPath);

// The deepest folder above `folderPath` whose identifier is known: where a
// folder of unknown identifier is looked for. The root "/" always is.
std::string knownAncestor(int service, const NSDictionary* account, std::string_view folderPath);

// The name of the folder below `ancestor` on the way to `folderPath`
// ("/a/b/c" below "/a" is "b"); empty when folderPath is not below it.
std::string nextComponent(std::string_view ancestor, std::string_view folderPath);

// True for a record that stands for a folder (fewer than four elements).
bool isFolderRecord(const objc::Value& record);

// Puts folder records first, then file records, each by name in the file
// manager's order.
void sortEntries(std::vector<objc::Value>& records);

// What one folder's listing may take at most. Far more than any real
// folder needs (the smallest page a service hands out by default holds 100
// entries), so only a service that pages without end reaches them.
struct BLListingLimits {
    std::size_t entries = 1'000'000;
    std::size_t bytes = std::size_t{1} << 30;  // of all reply bodies together
    std::size_t pages = 10'000;
};

// Why a listing ended before the service said it was complete.
enum class BLListingCut {
    None,
    RepeatedPage,  // the service offered a page it had already given
    Entries,
    Bytes,
    Pages,
};

// Reads the pages of one folder's listing. Construct it, send a request for
// firstAddress(), hand each 200 reply body to addPage, and send the address
// it returns until it returns none; then finish() gives the new listing.
// Items are kept compact while pages come in; records and the account's
// ids are made once, at the end.
class BLListingReader {
public:
    BLListingReader(int service, Ref<NSDictionary> account, std::string folderPath, BLListingLimits limits = {});
    // Pages of another request whose replies take the listing's shape and
    // paging (a search), from `firstAddress` on.
    BLListingReader(int service, Ref<NSDictionary> account, std::string folderPath, std::string firstAddress,
                    BLListingLimits limits);

    // Empty while the folder's identifier is not known.
    const std::string& firstAddress() const { return first_; }
    const std::string& folderPath() const { return folder_; }
    // Reads one reply body. A body that is not JSON, or lacks the service's
    // contents key, adds nothing.
    // Gives the address of the next page while the service says there is
    // more, only ever on the host of the first address.
    std::optional<std::string> addPage(std::string_view body);
    // The same; a text with room for the parser's read-ahead past its end
    // (capacity at least 64 bytes beyond its size) is read without a copy.
    std::optional<std::string> addPage(const std::string& body);
    std::optional<std::string> addPage(const char* body) { return addPage(std::string_view(body ? body : "")); }
    // The same for a text whose memory is readable for `readable` bytes
    // from its start: read in place when that reaches 64 bytes past its end.
    std::optional<std::string> addPage(std::string_view body, std::size_t readable);
    // The folder hash of the reply, for services that have one.
    const std::optional<std::string>& hash() const { return hash_; }
    // Why addPage gave no next page although the service offered one; the
    // items read until then are kept, to at most the limit of entries.
    BLListingCut cut() const { return cut_; }
    const BLListingLimits& limits() const { return limits_; }
    // The new listing in display order, its item ids put into the account's
    // "fh" map.
    Ref<NSArray> finish();
    // The items read so far in display order, compact; the account is left
    // as it is.
    BLListedItems takeListing();

private:
    std::optional<std::string> read(simdjson::padded_string_view body);

    int service_;
    Ref<NSDictionary> account_;
    std::string folder_;
    std::string first_;
    std::string origin_;
    std::set<std::string> requested_;
    std::set<std::size_t> bodies_;  // hashes of the pages read
    BLListedItems listed_;
    std::optional<std::string> hash_;
    long seen_ = 0;                          // items received, for offset paging
    std::optional<std::int64_t> announced_;  // the fewest entries the service said it holds
    BLListingLimits limits_;
    BLListingCut cut_ = BLListingCut::None;
    std::size_t pages_ = 0;
    std::size_t bytes_ = 0;
};

// What the calling thread's readers keep for the next page (texts and
// parser room, in bytes): bounded whatever the size of the pages read.
std::size_t listingBuffersKept();

// Reads a complete (single-page) reply: the new listing in display order.
Ref<NSArray> parseListing(int service, std::string_view body, NSDictionary* account, std::string_view folderPath);
Ref<NSArray> parseListing(int service, const std::string& body, NSDictionary* account, std::string_view folderPath);
Ref<NSArray> parseListing(int service, const char* body, NSDictionary* account, std::string_view folderPath);

// A file that its name alone does not tell apart in its folder.
struct NamedID {
    std::string name;
    std::string id;
    bool operator==(const NamedID&) const = default;
};

// The names of files of `newListing` whose revision differs from the one the
// stored listing had for the same identifier: their cached copies are stale.
// Files that are gone, and files without an old revision, are not named. A
// file whose name several files shared in the stored listing is named too,
// since its name's cache file may hold another's copy. Files whose record
// carries its id go to `staleWithIDs` instead, when given.
std::vector<std::string> staleRevisions(int service, const NSDictionary* account, std::string_view folderPath,
                                        const NSArray* oldListing, const NSArray& newListing,
                                        std::vector<NamedID>* staleWithIDs = nullptr);

// The revision of the first file record named `name` in a stored listing,
// read without making its records; nil when no file has that name. With an
// id, of the record that carries that id (a file whose name is not the only
// one in its folder); without one, of a record that carries none.
objc::Value fileRevision(const NSArray& listing, std::string_view name, std::string_view id = {});

// The listing stored for a folder, or none.
Ref<NSArray> storedListing(const NSDictionary* account, std::string_view folderPath);

// Stores a new listing (and, for services with a folder hash, the reply's
// hash) in the account; gives the names whose cached copies are stale, as
// staleRevisions does.
std::vector<std::string> storeListing(int service, NSDictionary* account, std::string_view folderPath,
                                      const Ref<NSArray>& listing, const std::optional<std::string>& hash,
                                      std::vector<NamedID>* staleWithIDs = nullptr);

// A 304 reply: none when the rows shown (rowCount) already match the stored
// listing, so nothing changes; otherwise the records to show (the stored
// listing, or an empty one when none is stored).
std::optional<Ref<NSArray>> notModifiedRows(const NSDictionary* account, std::string_view folderPath,
                                            std::size_t rowCount);

}  // namespace bl
