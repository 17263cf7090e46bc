/*
 * Holds unfinished uploads in a folder made on first need and removed with the store, and moves
 * finished ones into the tree. open() makes a file through newFile(), then registers a session
 * that find() and drop() reach by id. place() is static and touches no store state, so one-piece
 * uploads use it without a session. mutex_ guards the folder's creation, the file counter and the
 * session map, but not the contents of a session.
 */
#include "cloudemu/upload_sessions.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace cloudemu {

namespace {

std::string randomID() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, because open() calls this without holding mutex_.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    // Both bounds are inclusive: the array is 63 bytes with its terminator, so the last index is
    // 61, the '9'.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string s;
    for (int i = 0; i < 22; ++i) s += alphabet[pick(rng)];
    return s;
}

// The rename that never replaces: the kernel's own where it has it, else a
// hard link (which fails on a taken name) and the old name removed.
bool moveExclusive(const std::string& from, const std::string& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    // Only these errors mean that the flag is not supported here; EEXIST and the rest go back to
    // place() as they are.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return false;
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

UploadStore::UploadStore(std::string treeRoot) : treeRoot_(std::move(treeRoot)) {}

UploadStore::~UploadStore() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Call with mutex_ held. dir_ is set only on success, so a failed attempt is tried again at the
// next upload.
bool UploadStore::ready() {
    if (!dir_.empty()) return true;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::absolute(treeRoot_), ec);
    if (ec) return false;
    std::string name = root.filename().string();
    // A root of /srv/data gives /srv/.data.uploads-XXXXXX; "/" has no last part and falls back to
    // "tree".
    std::string pattern =
        (root.parent_path() / ("." + (name.empty() ? std::string("tree") : name) + ".uploads-XXXXXX")).string();
    // mkdtemp writes the real name over the X's in place.
    if (!::mkdtemp(pattern.data())) return false;
    dir_ = pattern;
    return true;
}

std::string UploadStore::newFile() {
    std::lock_guard<std::mutex> g(mutex_);
    if (!ready()) return {};
    std::string path = dir_ + "/part-" + std::to_string(++made_) + "-" + randomID();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

std::shared_ptr<UploadSession> UploadStore::open(int service) {
    // newFile() locks mutex_ itself, so the lock below must come after it; the mutex is not
    // recursive.
    std::string file = newFile();
    if (file.empty()) return nullptr;
    auto s = std::make_shared<UploadSession>();
    s->id = randomID();
    s->service = service;
    s->file = file;
    s->expires = std::time(nullptr) + 2 * 24 * 3600;
    std::lock_guard<std::mutex> g(mutex_);
    sessions_[s->id] = s;
    return s;
}

std::shared_ptr<UploadSession> UploadStore::find(int service, const std::string& id) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = sessions_.find(id);
    // An id of another service looks the same as an unknown one.
    if (it == sessions_.end() || it->second->service != service) return nullptr;
    return it->second;
}

void UploadStore::drop(const std::string& id) {
    std::shared_ptr<UploadSession> s;
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return;
        s = it->second;
        sessions_.erase(it);
    }
    ::unlink(s->file.c_str());
}

std::string UploadStore::numbered(const std::string& name, unsigned n) {
    // Only the last dot counts: "a.tar.gz" with 2 becomes "a.tar (2).gz", while ".profile" becomes
    // ".profile (2)".
    auto dot = name.rfind('.');
    std::string suffix = " (" + std::to_string(n) + ")";
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

bool UploadStore::validName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::string> UploadStore::place(const std::string& file, const std::string& folderReal,
                                              const std::string& name, NameRule rule) {
    if (!validName(name)) return std::nullopt;
    if (rule == NameRule::Replace) {
        if (::rename(file.c_str(), (folderReal + "/" + name).c_str()) != 0) return std::nullopt;
        return name;
    }
    unsigned next = rule == NameRule::NumberFrom2 ? 2 : 1;
    std::string candidate = name;
    for (unsigned tries = 0; tries < 10000; ++tries) {
        int error = 0;
        if (moveExclusive(file, folderReal + "/" + candidate, error)) return candidate;
        if (error != EEXIST || rule == NameRule::Refuse) return std::nullopt;
        // Built from the original name, so "a (1).txt" is followed by "a (2).txt", not "a (1)
        // (2).txt".
        candidate = numbered(name, next++);
    }
    return std::nullopt;
}

}  // namespace cloudemu
