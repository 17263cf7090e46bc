#include "cloudemu/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "cloudemu/emulator.h"
#include "cloudemu/sha1.h"

namespace fs = std::filesystem;

namespace cloudemu {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Pads with zeros to the width and then keeps the lowest digits: 0x1f with 4 digits gives "001f",
// 0x12345 gives "2345". The width must not exceed 16 by much, as the buffer holds 31 characters.
std::string hex(std::uint64_t v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(v));
    std::string s(buf);
    return s.substr(s.size() - static_cast<std::size_t>(digits));
}

constexpr const char* kSkyDriveOwner = "8c8ce076ca27823f";
constexpr const char* kSkyDriveOwnerUpper = "8C8CE076CA27823F";

}  // namespace

// The root is made canonical because realPath compares canonical paths with it as text. If that
// fails, the given text is kept.
FileTree::FileTree(std::string root) {
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(fs::absolute(root), ec);
    root_ = ec ? root : canon.string();
}

// "/a//b/" becomes "/a/b", and an empty path becomes "/". A part holding a NUL is refused because
// the C file calls would cut the path there.
std::optional<std::string> FileTree::normalise(const std::string& path) const {
    // Tree paths are absolute; empty components collapse, "." and ".." are refused.
    std::string out;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "." || part == "..") return std::nullopt;
        if (part.find('\0') != std::string::npos) return std::nullopt;
        if (!part.empty()) out += "/" + part;
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

std::string FileTree::realPath(const std::string& path) const {
    auto norm = normalise(path);
    if (!norm) return {};
    // The leading slash is dropped because joining an absolute path would replace the root instead
    // of extending it.
    fs::path p = fs::path(root_) / norm->substr(1);
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(p, ec);
    if (ec) return {};
    std::string c = canon.string();
    // A symbolic link may not lead out of the root.
    if (c != root_ && c.rfind(root_ + "/", 0) != 0) return {};
    return p.string();
}

std::optional<TreeEntry> FileTree::stat(const std::string& path) const {
    auto norm = normalise(path);
    if (!norm) return std::nullopt;
    std::string real = realPath(*norm);
    if (real.empty()) return std::nullopt;
    struct ::stat st {};
    if (::stat(real.c_str(), &st) != 0) return std::nullopt;
    TreeEntry e;
    e.path = *norm;
    e.name = *norm == "/" ? "" : norm->substr(norm->rfind('/') + 1);
    e.isDir = S_ISDIR(st.st_mode);
    // Links are followed by the call above, so this tests the target. Sockets, devices and pipes
    // are not entries.
    if (!e.isDir && !S_ISREG(st.st_mode)) return std::nullopt;
    e.size = e.isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
    e.mtime = st.st_mtime;
    return e;
}

std::vector<TreeEntry> FileTree::read(const std::string& folder, const std::string& real) const {
    std::vector<TreeEntry> found;  // in the order read
    DIR* dir = ::opendir(real.c_str());
    if (!dir) return {};
    while (const dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        std::optional<TreeEntry> e;
        if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            e = stat(join(folder, name));  // a link may lead out of the root: the whole check
        } else {
            // Inside a folder that is inside the root, only a link can lead out.
            struct ::stat st {};
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
            e = TreeEntry{join(folder, name), name, S_ISDIR(st.st_mode),
                          S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size), st.st_mtime};
        }
        if (e) found.push_back(std::move(*e));
    }
    ::closedir(dir);
    std::vector<std::uint64_t> read(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) read[i] = fnv1a(found[i].name, found[i].isDir ? 1 : 2);
    std::vector<std::uint32_t> order;
    {
        std::lock_guard<std::mutex> g(ordersMutex_);
        for (auto it = orders_.begin(); it != orders_.end(); ++it) {
            if (it->folder != folder) continue;
            if (it->read == read) order = it->order;
            orders_.erase(it);
            break;
        }
    }
    if (order.size() != found.size()) {
        // Folders first, then by name ignoring case (the name itself between
        // names alike but for case).
        std::vector<std::string> keys(found.size());
        for (std::size_t i = 0; i < found.size(); ++i) keys[i] = lower(found[i].name);
        order.resize(found.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (found[a].isDir != found[b].isDir) return found[a].isDir;
            return keys[a] != keys[b] ? keys[a] < keys[b] : found[a].name < found[b].name;
        });
    }
    std::vector<TreeEntry> out;
    out.reserve(found.size());
    for (std::uint32_t i : order) out.push_back(std::move(found[i]));
    std::lock_guard<std::mutex> g(ordersMutex_);
    orders_.push_front({folder, std::move(read), std::move(order)});
    while (orders_.size() > kReadingsKept) orders_.pop_back();
    return out;
}

std::vector<TreeEntry> FileTree::list(const std::string& path) const {
    auto self = stat(path);
    if (!self || !self->isDir) return {};
    return read(self->path, realPath(self->path));
}

FileTree::Entries FileTree::entries(const std::string& path, bool fresh) const {
    auto norm = normalise(path);
    if (!norm) return nullptr;
    std::string real = realPath(*norm);
    struct ::stat st {};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    Reading now{*norm,
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                static_cast<std::uint64_t>(st.st_ino),
                generation_.load(),
                nullptr,
                {}};
    {
        std::lock_guard<std::mutex> g(readingsMutex_);
        for (auto it = readings_.begin(); it != readings_.end(); ++it) {
            if (it->path != now.path) continue;
            if (!fresh && it->mtimeNs == now.mtimeNs && it->inode == now.inode && it->generation == now.generation) {
                readings_.splice(readings_.begin(), readings_, it);
                return it->entries;
            }
            readings_.erase(it);
            break;
        }
    }
    now.entries = std::make_shared<const std::vector<TreeEntry>>(read(now.path, real));
    std::lock_guard<std::mutex> g(readingsMutex_);
    readings_.push_front(now);
    while (readings_.size() > kReadingsKept) readings_.pop_back();
    return now.entries;
}

void FileTree::release(const Entries& entries) const {
    std::lock_guard<std::mutex> g(readingsMutex_);
    readings_.remove_if([&](const Reading& r) { return r.entries == entries; });
}

std::string FileTree::readingHash(const std::string& path, const Entries& entries) const {
    auto kept = [&]() -> std::string* {
        for (Reading& r : readings_)
            if (r.entries == entries && r.path == path) return &r.hash;
        return nullptr;
    };
    {
        std::lock_guard<std::mutex> g(readingsMutex_);
        if (std::string* h = kept(); h && !h->empty()) return *h;
    }
    std::string hash = folderHash(path, *entries);
    std::lock_guard<std::mutex> g(readingsMutex_);
    if (std::string* h = kept()) *h = hash;
    return hash;
}

std::string FileTree::parentOf(const std::string& path) {
    auto p = path.rfind('/');
    return p == 0 || p == std::string::npos ? "/" : path.substr(0, p);
}

std::string FileTree::join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void FileTree::remember(int service, const std::string& id, const std::string& path) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto [it, added] = ids_.at(serviceRow(service).index).try_emplace(id, path);
    if (!added && it->second != path) it->second = path;
}

std::string FileTree::idFor(int service, const TreeEntry& e) const {
    const bl::ServiceIdentity& row = serviceRow(service);
    std::string id;
    std::uint64_t h = fnv1a(e.path);
    if (e.path == "/") {
        id = row.rootID;
    } else {
        switch (row.index) {
            case bl::kDropbox:
                id = e.path;
                break;  // addressed by path
            // Wide enough that the entries of a folder of a million take
            // an id each: a shared id would serve one entry's bytes for another's.
            case bl::kBox:
                id = std::to_string(100000000000ULL + h % 900000000000000ULL);
                break;  // decimal numbers as text
            case bl::kGoogleDrive:
                id = "0B" + hex(h, 16) + hex(fnv1a(e.path, h), 12);
                break;
            case bl::kSkyDrive:
                id = std::string(e.isDir ? "folder." : "file.") + kSkyDriveOwner + "." + kSkyDriveOwnerUpper + "!" +
                     std::to_string(100 + h % 1000000000000000ULL);
                break;
        }
    }
    remember(service, id, e.path);
    return id;
}

std::optional<std::string> FileTree::pathForId(int service, const std::string& id) const {
    const bl::ServiceIdentity& row = serviceRow(service);
    if (!row.foldersByID) return normalise(id);
    if (id == row.rootID) return "/";
    {
        std::lock_guard<std::mutex> g(mutex_);
        const auto& ids = ids_[row.index];
        auto it = ids.find(id);
        if (it != ids.end()) return it->second;
    }
    // Not seen since start: walk the tree once, naming everything.
    std::vector<std::string> folders{"/"};
    std::size_t visited = 0;
    while (!folders.empty() && visited < 200000) {
        std::string f = folders.back();
        folders.pop_back();
        for (const auto& e : list(f)) {
            ++visited;
            if (idFor(service, e) == id) return e.path;
            if (e.isDir) folders.push_back(e.path);
        }
    }
    return std::nullopt;
}

std::size_t FileTree::HashKeyHash::operator()(const HashKey& k) const {
    return static_cast<std::size_t>(fnv1a(k.path) ^ (k.size * 0x9e3779b97f4a7c15ULL) ^
                                    static_cast<std::uint64_t>(k.mtime) * 0x100000001b3ULL);
}

std::string FileTree::revision(int service, const TreeEntry& e) const {
    const bl::ServiceIdentity& row = serviceRow(service);
    std::string key = e.path + "|" + std::to_string(e.size) + "|" + std::to_string(e.mtime);
    if (row.has(bl::kRevisionIsSHA1) && !e.isDir) {
        HashKey k{e.path, e.size, e.mtime};
        {
            std::lock_guard<std::mutex> g(mutex_);
            auto it = sha1_.find(k);
            if (it != sha1_.end()) return it->second;
        }
        std::string digest = sha1OfFile(realPath(e.path));
        std::lock_guard<std::mutex> g(mutex_);
        sha1_[k] = digest;
        return digest;
    }
    switch (row.index) {
        case bl::kGoogleDrive:
            return "\"" + hex(fnv1a(key), 16) + "/" + hex(fnv1a(key, 7), 8) + "\"";  // an etag
        case bl::kDropbox:
        case bl::kBox:
        case bl::kSkyDrive:
            break;
    }
    return hex(fnv1a(key), 12);
}

std::string FileTree::folderHash(const std::string& path) const { return folderHash(path, list(path)); }

std::string FileTree::folderHash(const std::string& path, const std::vector<TreeEntry>& entries) {
    // Each entry's "name|d|size|mtime" hashed in its parts, as one text.
    std::uint64_t h = fnv1a(path);
    for (const auto& e : entries) {
        h = fnv1a(e.name, h);
        h = fnv1a(e.isDir ? "|d|" : "|f|", h);
        h = fnv1a(std::to_string(e.size), h);
        h = fnv1a("|", h);
        h = fnv1a(std::to_string(e.mtime), h);
    }
    return hex(h, 16) + hex(fnv1a(path, h), 16);
}

}  // namespace cloudemu
