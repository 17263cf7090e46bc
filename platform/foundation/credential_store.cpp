#include "foundation/credential_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/plist.h"

namespace foundation {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Creates each missing folder of `dir`; the last one, the store's own
// folder, is private to its owner.
Result<void> makeFolders(const std::string& dir) {
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), at == dir.size() ? 0700 : 0755) == 0) continue;
        // Something already there must be a folder to hold the store.
        struct stat st {};
        int err = errno;
        if (err == EEXIST && (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) err = ENOTDIR;
        if (err != EEXIST) return Failure::fromErrno("cannot create the credential store folder", err);
    }
    return {};
}

class FileLock {
public:
    explicit FileLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Reads the store; an absent file is an empty store. A file that is not
// readable as a store is set aside, never overwritten, and an empty store
// begins.
Result<Ref<NSDictionary>> readStore(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return NSDictionary::create();
        return Failure::fromErrno("cannot open the credential store", errno);
    }
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A store that others may read is closed to them at once.
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
    if (ok) {
        auto read = readAll(fd);
        ok = read.ok();
        if (ok) bytes = std::move(*read);
    }
    ::close(fd);
    if (!ok) return Failure{"the credential store is not a readable file"};
    if (bytes.empty()) return NSDictionary::create();
    if (auto read = readPropertyList(bytes))
        if (auto d = read->ref<NSDictionary>()) return d;
    std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return Failure::fromErrno("cannot set aside the credential store", errno);
    return NSDictionary::create();
}

}  // namespace

Result<std::string> credentialKey(std::string_view name) {
    if (!sodiumReady()) return Failure{"the random source is not available"};
    auto real = Device::realPath(kCredentialStorePath);
    if (!real) return Failure{"the credential store lies outside the device"};
    const std::string dir = real->substr(0, real->rfind('/'));
    FOUNDATION_TRY(makeFolders(dir));

    // One writer at a time, across threads and processes, so a key made
    // on first use is never made twice.
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    FileLock lock(dir);
    if (!lock.held()) return Failure::fromErrno("cannot lock the credential store", errno);
    auto store = FOUNDATION_TRY(readStore(*real));
    if (auto* data = store->objectForKey(name).as<NSData>(); data && data->length() == kKeySize) return data->bytes();

    std::string key(kKeySize, '\0');
    randombytes_buf(key.data(), key.size());
    store->setObjectForKey(NSData::create(key), name);
    auto bytes = writeBinaryPropertyList(store);
    // The new file is made exclusively with mode 0600 before any byte is written.
    auto written = bytes ? writeFileAtomically(*real, *bytes, 0600) : Result<void>(bytes.error());
    if (!written) {
        sodium_memzero(key.data(), key.size());
        return Failure{"cannot write the credential store", written.error().why, written.error().code};
    }
    return key;
}

std::string sealSecret(std::string_view key, std::string_view plaintext) {
    if (key.size() != kKeySize || !sodiumReady()) return {};
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plaintext.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          plaintext.size(), nonce, reinterpret_cast<const unsigned char*>(key.data()));
    return out;
}

std::optional<std::string> openSecret(std::string_view key, std::string_view sealed) {
    if (key.size() != kKeySize || !sodiumReady()) return std::nullopt;
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const auto* box = nonce + crypto_secretbox_NONCEBYTES;
    const std::size_t boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize, nonce,
                                   reinterpret_cast<const unsigned char*>(key.data())) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace foundation
