#pragma once
// The folder tree that the emulator serves to every service: paths inside
// the root only (no "..", no symbolic link leading out), entries with their
// sizes, times and the identifiers that each service gives them.
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/service_identity.h"

namespace cloudemu {

struct TreeEntry {
    std::string path;  // "/" for the root, "/a/b.txt" below it
    std::string name;  // last component; empty for the root
    bool isDir = false;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
};

class FileTree {
public:
    explicit FileTree(std::string root);

    // The entry at a tree path, or none when it is missing or outside.
    std::optional<TreeEntry> stat(const std::string& path) const;
    // The real file behind a tree path; empty when outside the root.
    std::string realPath(const std::string& path) const;
    // Folder contents, folders first, then by name ignoring case.
    std::vector<TreeEntry> list(const std::string& path) const;

    // The same, read once for all the pages of one listing: its first page
    // asks for them `fresh`, its later pages get what the first read unless
    // the folder changed since (its change time, or the generation, moved).
    // Null when the path is no folder.
    using Entries = std::shared_ptr<const std::vector<TreeEntry>>;
    Entries entries(const std::string& path, bool fresh) const;
    // The emulator's own change to the tree: a change time may not move
    // for changes made close together, the generation always does.
    void changed() { ++generation_; }
    // A listing served its last page from `entries`: the reading is let go
    // of rather than kept among the last ones, a large folder's entries
    // being many megabytes.
    void release(const Entries& entries) const;
    // folderHash of a reading, worked out once for all its pages.
    std::string readingHash(const std::string& path, const Entries& entries) const;

    // Identifiers: Box numbers, Google Drive keys, SkyDrive resource ids.
    std::string idFor(int service, const TreeEntry& e) const;
    // The tree path of an identifier (the service's root id included).
    std::optional<std::string> pathForId(int service, const std::string& id) const;

    // Version tags: Dropbox rev, Box sha1 (of the bytes), Google etag, and
    // the Dropbox folder hash.
    std::string revision(int service, const TreeEntry& e) const;
    std::string folderHash(const std::string& path) const;
    static std::string folderHash(const std::string& path, const std::vector<TreeEntry>& entries);

    static std::string parentOf(const std::string& path);
    static std::string join(const std::string& folder, const std::string& name);

private:
    std::optional<std::string> normalise(const std::string& path) const;
    // A folder's sorted contents, `real` being where the folder is on disk.
    std::vector<TreeEntry> read(const std::string& folder, const std::string& real) const;
    void remember(int service, const std::string& id, const std::string& path) const;

    std::string root_;  // canonical
    mutable std::mutex mutex_;
    // id -> path, by service; every entry of every listing passes here.
    mutable std::array<std::unordered_map<std::string, std::string>, bl::kServiceCount> ids_;
    struct HashKey {
        std::string path;
        std::uint64_t size;
        std::time_t mtime;
        bool operator==(const HashKey& o) const {
            return std::tie(path, size, mtime) == std::tie(o.path, o.size, o.mtime);
        }
    };
    struct HashKeyHash {
        std::size_t operator()(const HashKey& k) const;
    };
    // Digests of file contents, looked up for every file of a Box listing.
    mutable std::unordered_map<HashKey, std::string, HashKeyHash> sha1_;

    // The folders read last, the latest first, with what they were read at.
    struct Reading {
        std::string path;
        std::int64_t mtimeNs;
        std::uint64_t inode;
        std::uint64_t generation;
        Entries entries;
        std::string hash;  // readingHash, once asked for
    };
    static constexpr std::size_t kReadingsKept = 8;

    // The order a folder's entries were last sorted into, with what each
    // entry read was (a hash of its name and kind, in the order read): a
    // folder read again with the same names in the same order is put in
    // that order without sorting again.
    struct SortedOrder {
        std::string folder;
        std::vector<std::uint64_t> read;
        std::vector<std::uint32_t> order;
    };
    mutable std::mutex ordersMutex_;
    mutable std::list<SortedOrder> orders_;
    mutable std::mutex readingsMutex_;
    mutable std::list<Reading> readings_;
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace cloudemu
