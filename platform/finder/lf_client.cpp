/*
 * Performs file operations on device paths and reports failures as POSIX errors. Each operation
 * first maps its path to a real one, either with every link followed or, where the entry itself is
 * meant, with only its folder resolved. The system calls run on the mapped path, while errors name
 * the path the caller gave. Copying goes through a recursive helper that also tells which side
 * failed. No state is kept between calls.
 */
#include "finder/lf_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/device.h"
#include "foundation/error.h"
#include "foundation/fd_io.h"
#include "objc/class_builder.h"

namespace finder {

namespace {

using foundation::NSArray;
using foundation::NSDate;
using foundation::NSDictionary;
using ErrorSlot = LFClient::ErrorSlot;

// Bounds the recursion of copyTree. The top folder has depth 0, so a folder at depth 256 is still
// copied and one at 257 fails with ELOOP.
constexpr int kMaxTreeDepth = 256;

// The constant false lets a bool operation store its error and fail in one statement; operations
// that return an object call this and then return null.
bool report(ErrorSlot slot, int code, const std::string& devicePath) {
    foundation::setErrorSlot(slot, foundation::makePosixError(code, devicePath));
    return false;
}

// The real path, every link followed. A path that is not absolute is
// invalid; one that leads outside the device root is refused.
std::optional<std::string> resolve(const std::string& path, int& code) {
    if (path.empty() || path[0] != '/') {
        code = EINVAL;
        return std::nullopt;
    }
    auto real = foundation::Device::realPath(path);
    if (!real) {
        code = EACCES;
        return std::nullopt;
    }
    return std::move(*real);
}

// The real path of the entry itself: its folder resolved, its own name kept,
// so a link there is acted on (removed, found taken) and never followed.
std::optional<std::string> resolveEntry(std::string path, int& code) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // With the trailing slashes gone, `/a/b//` splits into the folder `/a` and the name `b`.
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return resolve(path, code);
    std::string name = path.substr(slash + 1);
    // `.` and `..` stand for some other folder, so keeping them as a name would leave part of the
    // path unresolved. They are resolved in full, as is `/`, whose name is empty here.
    if (name.empty() || name == "." || name == "..") return resolve(path, code);
    auto folder = resolve(slash == 0 ? "/" : path.substr(0, slash), code);
    if (!folder) return std::nullopt;
    return (*folder == "/" ? "" : *folder) + "/" + name;
}

// The access is stored beside the flags because the file handle checks it before reading or
// writing; `exclusive` decides how the path is resolved.
struct OpenMode {
    int flags = 0;
    bool readable = false, writable = false, exclusive = false;
};

// `wxb` gives O_WRONLY, O_CREAT, O_TRUNC and O_EXCL, writable only; `r+` gives O_RDWR, readable
// and writable, and creates nothing. After the first letter the modifiers may stand in any order.
std::optional<OpenMode> parseMode(const std::string& mode) {
    if (mode.empty()) return std::nullopt;
    OpenMode m;
    bool plus = false, x = false;
    for (std::size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+') plus = true;
        else if (mode[i] == 'x') x = true;
        else if (mode[i] != 'b') return std::nullopt;
    }
    switch (mode[0]) {
        case 'r':
            m.flags = plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return std::nullopt;
    }
    if (x) {
        // O_EXCL has no defined meaning without O_CREAT, which the `r` modes do not set.
        if (mode[0] == 'r') return std::nullopt;
        m.flags |= O_EXCL;
        m.exclusive = true;
    }
    m.readable = mode[0] == 'r' || plus;
    m.writable = mode[0] != 'r' || plus;
    return m;
}

// Streams the bytes in the kernel, so memory use does not grow with the
// file. Returns 0 or an errno code.
int streamBytes(int in, int out) {
    // The method only ever steps down, from copy_file_range to sendfile to a plain buffer.
    // Switching midway loses and repeats nothing, since all three advance the descriptors' own
    // offsets.
    enum { Range, SendFile, Buffer } how = Range;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n;
        if (how == Range) {
            // A call may move fewer bytes than the 1 GiB asked for, so only a return of 0 means
            // the end of the file.
            n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            // EXDEV comes from a pair of files on different file systems; the other codes mean
            // that the call is not available for this pair or on this kernel.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                how = SendFile;
                continue;
            }
        } else if (how == SendFile) {
            n = ::sendfile(out, in, nullptr, std::size_t{1} << 30);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                how = Buffer;
                buffer.resize(256 * 1024);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0)
                if (auto w = foundation::writeAll(out, {buffer.data(), static_cast<std::size_t>(n)}); !w)
                    return w.error().code;
        }
        if (n == 0) return 0;
        // An interrupted call is simply repeated; other errors end the copy.
        if (n < 0 && errno != EINTR) return errno;
    }
}

// A code of 0 means success. `atSource` picks which of the two paths the error will name.
struct Failure {
    int code = 0;
    bool atSource = false;
};

// Once the destination has been created, a failure in streaming or closing unlinks it again, so no
// half-written file is left for the caller to deal with.
Failure copyFile(const std::string& from, const std::string& to, const struct stat& st) {
    // The caller saw a regular file here; if a link has taken its place since, O_NOFOLLOW makes
    // the open fail.
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return {errno, true};
    // Exclusive: an existing destination, or a link in its place, is never written through.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        // errno is saved first because close may overwrite it.
        Failure f{errno, false};
        ::close(in);
        return f;
    }
    int code = streamBytes(in, out);
    if (code == 0) {
        // The times are set after the last write, which would otherwise move the modification time
        // again. They come from the lstat made before the source was read.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    // close can be the first call to report a failed write, so its result counts too, but it does
    // not replace an earlier code.
    if (::close(out) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(to.c_str());
        return {code, false};
    }
    return {};
}

// Copies `from` (a file, folder or link, not followed) to `to`, which must
// not exist. `made` tells whether `to` was created, so a failure can remove it.
Failure copyTree(const std::string& from, const std::string& to, int depth, bool& made) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return {errno, true};
    if (S_ISREG(st.st_mode)) {
        Failure f = copyFile(from, to, st);
        // copyFile cleans up after itself, so only a complete file counts as made. When the
        // destination already existed, this stays false.
        made = f.code == 0;
        return f;
    }
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
        ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return {errno, true};
        // readlink adds no terminator, so the string is built from the length it returned. The
        // target is copied as text; a relative one is then read from the link's new place.
        if (::symlink(std::string(target.data(), static_cast<std::size_t>(n)).c_str(), to.c_str()) != 0)
            return {errno, false};
        made = true;
        return {};
    }
    // Sockets, devices and pipes are not copied; one of them anywhere in a tree fails the whole
    // copy.
    if (!S_ISDIR(st.st_mode)) return {ENOTSUP, true};
    if (depth > kMaxTreeDepth) return {ELOOP, true};
    // The folder starts with full access for its owner and gets the source's mode only after its
    // contents are in. A mode of 0555 set at once could keep the children from being created.
    if (::mkdir(to.c_str(), 0700) != 0) return {errno, false};
    made = true;
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return {errno, true};
    // The names are collected and the folder closed before descending, so a deep tree does not
    // hold one open descriptor per level.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    for (const auto& name : names) {
        bool child = false;
        Failure f = copyTree(from + "/" + name, to + "/" + name, depth + 1, child);
        // What was copied so far stays in place here; the operation that started the copy removes
        // the whole tree from its top.
        if (f.code != 0) return f;
    }
    ::chmod(to.c_str(), st.st_mode & 07777);
    return {};
}

const char* fileType(mode_t mode) {
    if (S_ISDIR(mode)) return "NSFileTypeDirectory";
    if (S_ISREG(mode)) return "NSFileTypeRegular";
    if (S_ISLNK(mode)) return "NSFileTypeSymbolicLink";
    if (S_ISSOCK(mode)) return "NSFileTypeSocket";
    if (S_ISCHR(mode)) return "NSFileTypeCharacterSpecial";
    if (S_ISBLK(mode)) return "NSFileTypeBlockSpecial";
    return "NSFileTypeUnknown";
}

}  // namespace

Ref<LFFileHandle> LFClient::openFileAtPathModeError(const std::string& path, const std::string& mode, ErrorSlot error) {
    auto m = parseMode(mode);
    if (!m) {
        report(error, EINVAL, path);
        return nullptr;
    }
    int code = 0;
    // Exclusive creation has to fail when the name is taken, even by a link, so the link must stay
    // in the path. The other modes open what the link points to.
    auto real = m->exclusive ? resolveEntry(path, code) : resolve(path, code);
    if (!real) {
        report(error, code, path);
        return nullptr;
    }
    // The resolved path holds no link; one put there meanwhile is refused.
    int fd = ::open(real->c_str(), m->flags | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // ELOOP here means that O_NOFOLLOW met a link, reported with the same code as a path that
        // resolve refuses.
        report(error, errno == ELOOP ? EACCES : errno, path);
        return nullptr;
    }
    struct stat st {};
    // A folder can be opened read-only without an error, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        report(error, EISDIR, path);
        return nullptr;
    }
    // The handle takes over the descriptor and closes it when destroyed.
    return objc::make<LFFileHandle>(fd, m->readable, m->writable);
}

bool LFClient::fileExistsAtPath(const std::string& path) {
    int code = 0;
    auto real = resolve(path, code);
    struct stat st {};
    // There is no error slot, so a path that cannot be resolved simply counts as absent.
    return real && ::stat(real->c_str(), &st) == 0;
}

bool LFClient::removeItemAtPathError(const std::string& path, ErrorSlot error) {
    int code = 0;
    auto real = resolveEntry(path, code);
    if (!real) return report(error, code, path);
    // The comparison uses real paths, so `/` and a path such as `/a/..` that leads back to it are
    // both caught.
    auto root = foundation::Device::realPath("/");
    if (root && *real == *root) return report(error, EPERM, path);  // never the whole device
    struct stat st {};
    // remove_all treats a missing path as success, so this call is what yields ENOENT.
    if (::lstat(real->c_str(), &st) != 0) return report(error, errno, path);
    std::error_code ec;
    // Links inside the tree are removed, never followed.
    std::filesystem::remove_all(*real, ec);
    if (ec) return report(error, ec.value(), path);
    return true;
}

bool LFClient::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(const std::string& path,
                                                                               bool intermediates, const objc::Value&,
                                                                               ErrorSlot error) {
    int code = 0;
    auto real = resolve(path, code);
    if (!real) return report(error, code, path);
    std::error_code ec;
    // With intermediates, a folder that already exists is a success; without them, mkdir fails
    // with EEXIST for it and with ENOENT for a missing parent.
    if (intermediates) {
        struct stat st {};
        if (::stat(real->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return report(error, EEXIST, path);
        std::filesystem::create_directories(*real, ec);
        if (ec) return report(error, ec.value(), path);
        if (!std::filesystem::is_directory(*real, ec)) return report(error, EEXIST, path);
        return true;
    }
    if (::mkdir(real->c_str(), 0755) != 0) return report(error, errno, path);
    return true;
}

bool LFClient::linkItemAtPathToPathError(const std::string& from, const std::string& to, ErrorSlot error) {
    int code = 0;
    // The source is followed, so the new name belongs to the file behind a link. The destination
    // keeps its own name, so a link already there gives EEXIST.
    auto src = resolve(from, code);
    if (!src) return report(error, code, from);
    auto dst = resolveEntry(to, code);
    if (!dst) return report(error, code, to);
    if (::link(src->c_str(), dst->c_str()) != 0) {
        // errno is saved before access can change it. ENOENT may concern either side: the error
        // names the source if that is missing, otherwise the destination.
        int e = errno;
        return report(error, e, e == ENOENT && ::access(src->c_str(), F_OK) != 0 ? from : to);
    }
    return true;
}

bool LFClient::moveItemAtPathToPathError(const std::string& from, const std::string& to, ErrorSlot error) {
    int code = 0;
    // A link is moved as a link, and one at the destination is replaced, not followed.
    auto src = resolveEntry(from, code);
    if (!src) return report(error, code, from);
    auto dst = resolveEntry(to, code);
    if (!dst) return report(error, code, to);
    if (::rename(src->c_str(), dst->c_str()) != 0) return report(error, errno, from);
    // `/a/b` gives `/a`; `/b` gives an empty string, for which the root is opened. The rename has
    // already happened by now, so a failure to open or sync the folder is not reported.
    std::string folder = dst->substr(0, dst->find_last_of('/'));
    int fd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool LFClient::setAttributesOfItemAtPathError(const objc::Value& attributes, const std::string& path, ErrorSlot error) {
    int code = 0;
    auto real = resolveEntry(path, code);
    if (!real) return report(error, code, path);
    auto* dict = attributes.as<foundation::NSDictionary>();
    if (!dict) return true;
    objc::Value mode = dict->objectForKey("NSFilePosixPermissions");
    // The mask drops file type bits, so 0100644 is applied as 0644. A missing or non-integer value
    // changes nothing and counts as success.
    if (mode.isInteger() && ::fchmodat(AT_FDCWD, real->c_str(), static_cast<mode_t>(mode.toInt() & 07777), 0) != 0)
        return report(error, errno, path);
    return true;
}

bool LFClient::copyItemAtPathToPathError(const std::string& from, const std::string& to, ErrorSlot error) {
    int code = 0;
    // A link given as the source is followed and its target copied, whereas links found further
    // down the tree are copied as links.
    auto src = resolve(from, code);
    if (!src) return report(error, code, from);
    auto dst = resolveEntry(to, code);
    if (!dst) return report(error, code, to);
    // A folder copied into itself would never end.
    if (dst->size() > src->size() && dst->compare(0, src->size(), *src) == 0 && (*dst)[src->size()] == '/')
        return report(error, EINVAL, to);
    bool made = false;
    Failure f = copyTree(*src, *dst, 0, made);
    if (f.code != 0) {
        // Only what this call created is removed; a destination that was there before fails with
        // EEXIST and stays untouched.
        if (made) {
            std::error_code ec;
            std::filesystem::remove_all(*dst, ec);
        }
        return report(error, f.code, f.atSource ? from : to);
    }
    return true;
}

Ref<NSDictionary> LFClient::attributesOfItemAtPathError(const std::string& path, ErrorSlot error) {
    int code = 0;
    auto real = resolve(path, code);
    if (!real) {
        report(error, code, path);
        return nullptr;
    }
    struct stat st {};
    if (::lstat(real->c_str(), &st) != 0) {
        report(error, errno, path);
        return nullptr;
    }
    auto attrs = NSDictionary::create();
    attrs->setObjectForKey(static_cast<unsigned long long>(st.st_nlink), "NSFileReferenceCount");
    attrs->setObjectForKey(static_cast<unsigned long long>(st.st_size), "NSFileSize");
    attrs->setObjectForKey(fileType(st.st_mode), "NSFileType");
    attrs->setObjectForKey(static_cast<unsigned long long>(st.st_mode & 07777), "NSFilePosixPermissions");
    // Nanoseconds become the fraction: 10 s and 500000000 ns give 10.5.
    double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    attrs->setObjectForKey(NSDate::fromUnix(mtime), "NSFileModificationDate");
    return attrs;
}

Ref<NSArray> LFClient::contentsOfDirectoryAtPathError(const std::string& path, ErrorSlot error) {
    int code = 0;
    auto real = resolve(path, code);
    if (!real) {
        report(error, code, path);
        return nullptr;
    }
    DIR* dir = ::opendir(real->c_str());
    if (!dir) {
        report(error, errno, path);
        return nullptr;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir returns names in no particular order; sorted by bytes, `Z` comes before `a`.
    std::sort(names.begin(), names.end());
    auto out = NSArray::create();
    out->items().reserve(names.size());
    for (auto& n : names) out->addObject(std::move(n));
    return out;
}

void registerFileAccessClasses() {
    registerFileHandleClass();
    // Each colon in a selector stands for one argument, in the order of the C++ parameters and
    // with the error slot included, so the two must change together.
    objc::ClassBuilder<LFClient>("LFClient", "NSObject")
        .classMethod<&LFClient::openFileAtPathModeError>("openFileAtPath:mode:error:")
        .classMethod<&LFClient::fileExistsAtPath>("fileExistsAtPath:")
        .classMethod<&LFClient::removeItemAtPathError>("removeItemAtPath:error:")
        .classMethod<&LFClient::createDirectoryAtPathWithIntermediateDirectoriesAttributesError>(
            "createDirectoryAtPath:withIntermediateDirectories:attributes:error:")
        .classMethod<&LFClient::linkItemAtPathToPathError>("linkItemAtPath:toPath:error:")
        .classMethod<&LFClient::copyItemAtPathToPathError>("copyItemAtPath:toPath:error:")
        .classMethod<&LFClient::moveItemAtPathToPathError>("moveItemAtPath:toPath:error:")
        .classMethod<&LFClient::setAttributesOfItemAtPathError>("setAttributes:ofItemAtPath:error:")
        .classMethod<&LFClient::attributesOfItemAtPathError>("attributesOfItemAtPath:error:")
        .classMethod<&LFClient::contentsOfDirectoryAtPathError>("contentsOfDirectoryAtPath:error:");
}

}  // namespace finder
