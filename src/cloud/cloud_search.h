#pragma once
// A search in a cloud account: the address of each service's own search,
// in the same API generation as its listing, and its replies read into
// results that know the folder each lies in. Pages are followed as the
// service's listings are, with the listing's limits.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/listing.h"

namespace bl {

// Drive's query literal: the text between single quotes, every quote and
// backslash escaped with a backslash, so that no text ends the literal.
std::string driveQueryLiteral(std::string_view text);

// The address of the first page of a search for `query`: within
// `folderPath` for Dropbox, whose search takes a folder, and in the whole
// account for the others. The query is percent-encoded once.
std::string searchAddress(int service, std::string_view folderPath, std::string_view query);

// Google Drive and SkyDrive name only a found item's parent: the address
// of a folder's own metadata, which names its parent in turn. None for a
// service whose results say where they lie.
std::optional<std::string> parentLookupAddress(int service, std::string_view id);
// A folder's name and its parent's id from that metadata; `atRoot` when the
// parent is the root, `isRoot` when the folder is. False when unreadable.
struct BLParentLookup {
    std::string name;
    std::string parentID;
    bool atRoot = false;
    bool isRoot = false;
};
bool readParentLookup(int service, const std::string& body, BLParentLookup& out);

// One item found: its record as a folder listing stores it, always with
// the file's id (or false) after its address, and where it lies.
struct BLSearchResult {
    Ref<NSArray> record;
    std::string name;
    bool folder = false;
    std::string id;  // empty for Dropbox, which addresses items by path
    // The folder the item lies in; empty while only its id is known.
    std::string folderPath;
    std::string parentID;
    // Folders above the item whose ids the reply gave: path -> id.
    std::vector<std::pair<std::string, std::string>> ancestors;
};

// Reads the pages of one search. Construct it, send firstAddress(), hand
// each 200 reply body to addPage and send the address it returns until it
// returns none; results() are then in the file manager's order, folders
// first.
class BLSearchReader {
public:
    BLSearchReader(int service, Ref<NSDictionary> account, std::string folderPath, std::string query,
                   BLListingLimits limits = {});

    const std::string& firstAddress() const { return paging_.firstAddress(); }
    const std::string& query() const { return query_; }
    std::optional<std::string> addPage(const std::string& body);
    BLListingCut cut() const { return paging_.cut(); }
    std::vector<BLSearchResult> results() const;

private:
    int service_;
    std::string query_;
    BLListingReader paging_;  // follows the pages and keeps to the limits
    std::vector<BLSearchResult> found_;
};

}  // namespace bl
