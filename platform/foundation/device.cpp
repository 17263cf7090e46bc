/*
 * Maps absolute device paths to real paths below one root folder and back, and reads files through
 * that mapping. A device path is first normalised as text, then joined to the canonical root, then
 * resolved link by link, and it is accepted only if the result still lies within the root. The
 * configured root and the cached canonical root are shared by the whole process, each behind its
 * own mutex. Reading goes through realPath first; populating works on the root it is given and
 * leaves the configured one alone.
 */
#include "foundation/device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "foundation/fd_io.h"

namespace foundation {

namespace fs = std::filesystem;

namespace {

// Guards configuredRoot. canonicalRoot calls root() before it locks its own mutex, so the two are
// not held together.
std::mutex rootMutex;
std::string configuredRoot;  // empty: not chosen yet

// Empty components vanish: "//a///b/" gives "a" and "b", and "/" gives an empty list. The leading
// slash is lost too, so a caller that must tell absolute from relative looks at the text itself.
std::vector<std::string> splitPath(std::string_view p) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        if (j > i) parts.emplace_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// The inverse of splitPath: no components give "/", otherwise there is no trailing slash.
std::string joinAbsolute(const std::vector<std::string>& parts) {
    if (parts.empty()) return "/";
    std::string s;
    for (auto& p : parts) s += "/" + p;
    return s;
}

// Lexical normalisation of an absolute path; none if ".." climbs above "/".
std::optional<std::vector<std::string>> normalise(std::string_view path) {
    std::vector<std::string> out;
    for (auto& c : splitPath(path)) {
        if (c == ".") continue;
        if (c == "..") {
            // "/a/../../b" empties the list at the first ".." and is refused at the second, where
            // a kernel would simply stay at "/".
            if (out.empty()) return std::nullopt;
            out.pop_back();
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Resolves every symbolic link along an absolute real path, as the kernel
// would, but accepts a missing tail (a dangling link is followed to where it
// points, so that creating the file cannot land elsewhere).
std::optional<std::string> resolveLinks(const std::string& path) {
    std::deque<std::string> todo;
    for (auto& c : splitPath(path)) todo.push_back(c);
    std::vector<std::string> cur;
    int hops = 0;
    bool missing = false;
    while (!todo.empty()) {
        std::string c = std::move(todo.front());
        todo.pop_front();
        if (c == ".") continue;
        if (c == "..") {
            // Here ".." at the top stays at "/", as the kernel does; whether the result is still
            // inside the root is for the caller to check.
            if (!cur.empty()) cur.pop_back();
            continue;
        }
        cur.push_back(c);
        // Below a missing component there is nothing to look up, so the remaining names are
        // appended as text.
        if (missing) continue;
        std::string here = joinAbsolute(cur);
        struct stat st {};
        if (lstat(here.c_str(), &st) != 0) {
            // Only "not there" counts as a missing tail. With another error, such as no
            // permission, a link could go unnoticed, so the whole resolution fails.
            if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
            missing = true;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) continue;
        // Ends link loops: a link to itself is given up when it is met for the 41st time.
        if (++hops > 40) return std::nullopt;
        char buf[PATH_MAX];
        ssize_t n = readlink(here.c_str(), buf, sizeof buf - 1);
        if (n < 0) return std::nullopt;
        std::string target(buf, static_cast<std::size_t>(n));
        // A relative target starts in the link's own folder, so the link's name must go first.
        // With /r/a/l pointing to ../b, cur drops to /r/a, then ".." and "b" lead to /r/b. An
        // absolute target starts again from the machine's "/", not from the device root.
        cur.pop_back();
        if (!target.empty() && target[0] == '/') cur.clear();
        auto parts = splitPath(target);
        todo.insert(todo.begin(), parts.begin(), parts.end());
    }
    return joinAbsolute(cur);
}

// A variable that is set but empty counts as unset, for both variables.
std::string defaultRoot() {
    if (const char* env = std::getenv("BRIMLET_DEVICE_ROOT"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.brimlet/device";
}

// The root with its own links resolved, so that containment is checked on
// the form that resolved paths take.
std::string computeCanonicalRoot(const std::string& r) {
    std::error_code ec;
    fs::path abs = fs::absolute(r, ec);
    if (ec) abs = r;
    auto resolved = resolveLinks(abs.lexically_normal().string());
    std::string s = resolved ? *resolved : abs.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Kept while the root stays the same and exists (a root made later may
// resolve differently).
std::string canonicalRoot() {
    static std::mutex m;
    static std::string forRoot, canonical;
    std::string r = Device::root();
    std::lock_guard<std::mutex> g(m);
    // A changed root no longer equals forRoot, so setRoot need not clear this cache.
    if (r == forRoot && !canonical.empty()) return canonical;
    std::string c = computeCanonicalRoot(r);
    struct stat st {};
    if (stat(c.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        forRoot = r;
        canonical = c;
    }
    return c;
}

// The character after the prefix must be a slash: root "/a/dev" holds "/a/dev/x" but not
// "/a/device". For "/" that test would fail on "/x", hence the separate case.
bool within(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

}  // namespace

void Device::setRoot(const std::string& path) {
    std::lock_guard<std::mutex> g(rootMutex);
    // An empty path brings the default back, worked out again at the next root().
    configuredRoot = path;
}

std::string Device::root() {
    std::lock_guard<std::mutex> g(rootMutex);
    if (configuredRoot.empty()) configuredRoot = defaultRoot();
    return configuredRoot;
}

Result<std::string> Device::realPath(std::string_view devicePath) {
    // The path is not repeated: it may be anything a caller was handed.
    constexpr const char* kWhat = "no real path for the device path";
    // An embedded NUL would end the string early in the system calls, which would then see another
    // path than the one checked here.
    if (devicePath.empty() || devicePath[0] != '/' || devicePath.find('\0') != std::string_view::npos)
        return Failure{kWhat, "it is not an absolute path", EINVAL};
    auto parts = normalise(devicePath);
    if (!parts) return Failure{kWhat, "it climbs above /", EACCES};
    std::string root = canonicalRoot();
    // Joining onto "/" would double the slash, and the device path "/" must give the root itself
    // without a trailing one.
    std::string candidate = root == "/" ? joinAbsolute(*parts) : root + (parts->empty() ? "" : joinAbsolute(*parts));
    auto resolved = resolveLinks(candidate);
    if (!resolved || !within(*resolved, root)) return Failure{kWhat, "it leads outside the device root", EACCES};
    return std::move(*resolved);
}

// Works on text alone and does not resolve links in the given path. The root is therefore tried in
// two spellings, canonical and as configured: if /d is a link to /mnt/d, both /mnt/d/x and /d/x
// give "/x".
Result<std::string> Device::devicePath(std::string_view realPath) {
    constexpr const char* kWhat = "no device path for the real path";
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(std::string(realPath)), ec);
    if (ec) return Failure{kWhat, ec.message(), ec.value()};
    std::string p = abs.lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    for (const std::string& root : {canonicalRoot(), fs::absolute(Device::root(), ec).lexically_normal().string()}) {
        std::string r = root;
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        if (!within(p, r)) continue;
        if (r == "/") return p;
        std::string rest = p.substr(r.size());
        return rest.empty() ? std::string("/") : rest;
    }
    return Failure{kWhat, "it lies outside the device root", EACCES};
}

std::string Device::resourceDirectory() {
    if (const char* src = std::getenv("BRIMLET_SOURCE_DIR"); src && *src) {
        std::string dir = std::string(src) + "/platform/resources/device";
        std::error_code ec;
        if (fs::is_directory(dir, ec)) return dir;
    }
#ifdef BRIMLET_DEVICE_RESOURCES
    return BRIMLET_DEVICE_RESOURCES;
#else
    return {};
#endif
}

Result<std::string> Device::readFile(std::string_view devicePath, std::size_t maxBytes) {
    std::string shown(devicePath);
    auto real = realPath(devicePath);
    if (!real) return Failure{"cannot read " + shown, "the path leads outside the device root", EACCES};
    // The resolved path has no links left; one put there since is refused.
    int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Failure::fromErrno("cannot read " + shown, errno);
    std::string bytes;
    struct stat st {};
    Failure failure;
    // The open descriptor is examined, not the path, so the checks apply to the very file that is
    // read. Opening without blocking lets a FIFO get this far and be turned away instead of
    // waiting for a writer.
    if (::fstat(fd, &st) != 0) {
        failure = Failure::fromErrno("cannot read " + shown, errno);
    } else if (!S_ISREG(st.st_mode)) {
        failure = {"cannot read " + shown, "not a regular file", EINVAL};
    } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        failure = {"cannot read " + shown, "larger than " + std::to_string(maxBytes) + " bytes", EFBIG};
    } else if (auto read = readAll(fd, maxBytes)) {  // it may grow while being read
        bytes = std::move(*read);
    } else {
        failure = read.error().withWhat("cannot read " + shown);
    }
    ::close(fd);
    // An empty `what` stands for success; each failing branch above fills it, so the descriptor is
    // closed in one place.
    if (!failure.what.empty()) return failure;
    return bytes;
}

// Overwrites files that the resources also have and leaves others in the root alone. A copy that
// fails midway is not undone.
Result<void> Device::populate(const std::string& root) {
    std::string from = resourceDirectory();
    std::error_code ec;
    if (from.empty() || !fs::is_directory(from, ec)) return Failure{"device resources not found", from, ENOENT};
    fs::create_directories(root, ec);
    if (ec) return Failure{"cannot create " + root, ec.message(), ec.value()};
    fs::copy(from, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return Failure{"cannot copy device resources into " + root, ec.message(), ec.value()};
    return {};
}

}  // namespace foundation
