/*
 * Hashes a download's bytes as they come and compares the result with the announced digest. make
 * picks the algorithm and checks the announcement, giving null when there is nothing usable to
 * compare with. restart, update and updateFromFile all work on one OpenSSL context, and matches
 * finishes a copy of it.
 */
#include "cloud/download_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "foundation/fd_io.h"

namespace bl {

// Owns `ctx`, and freeing a null one is harmless, which make relies on when allocation fails. `md`
// points to OpenSSL's own static description and is not freed.
struct BLCloudDownload::Digest::Context {
    const EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
    std::string expected;  // lower-case hexadecimal
    ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {

// The announced digest in lower case, or empty when it is not `bytes` bytes
// of hexadecimal.
std::string normalisedHex(std::string_view hex, std::size_t bytes) {
    // Two digits a byte: 40 characters for SHA-1's 20 bytes, 32 for MD5's 16.
    if (hex.size() != bytes * 2) return {};
    std::string out;
    out.reserve(hex.size());
    for (char c : hex) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        out += c;
    }
    return out;
}

}  // namespace

std::unique_ptr<BLCloudDownload::Digest> BLCloudDownload::Digest::make(const BLDownloadChecksum& checksum) {
    const EVP_MD* md = nullptr;
    switch (checksum.kind) {
        case BLDownloadChecksum::Kind::None:
            return nullptr;
        case BLDownloadChecksum::Kind::SHA1:
            md = EVP_sha1();
            break;
        case BLDownloadChecksum::Kind::MD5:
            md = EVP_md5();
            break;
    }
    std::string expected = normalisedHex(checksum.hex, static_cast<std::size_t>(EVP_MD_get_size(md)));
    if (expected.empty()) return nullptr;
    // The constructor is private, so make_unique could not call it.
    std::unique_ptr<Digest> d(new Digest());
    d->context_ = std::make_unique<Context>();
    d->context_->md = md;
    d->context_->ctx = EVP_MD_CTX_new();
    d->context_->expected = std::move(expected);
    if (!d->context_->ctx) return nullptr;
    d->restart();
    return d;
}

BLCloudDownload::Digest::~Digest() = default;

// Drops everything fed so far and starts the same algorithm again in the same context.
void BLCloudDownload::Digest::restart() { EVP_DigestInit_ex(context_->ctx, context_->md, nullptr); }

void BLCloudDownload::Digest::update(std::string_view bytes) {
    EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size());
}

// Adds to what has already been fed; it does not restart. The fixed buffer keeps memory use the
// same for files of any size.
foundation::Result<void> BLCloudDownload::Digest::updateFromFile(int fd, unsigned long long length) {
    constexpr std::size_t kChunk = 256 * 1024;
    std::string buffer(kChunk, '\0');
    unsigned long long at = 0;
    while (at < length) {
        // The minimum is taken in the wider type, so narrowing to size_t cannot cut a large
        // remainder.
        std::size_t want = static_cast<std::size_t>(std::min<unsigned long long>(kChunk, length - at));
        auto n = foundation::readSomeAt(fd, buffer.data(), want, static_cast<off_t>(at));
        if (!n) return n.error().withWhat("cannot read the partial file");
        // Reading nothing before `length` is reached means the file ended early; without this the
        // loop would never finish.
        if (*n == 0) return foundation::Failure{"cannot read the partial file", "it is shorter than it was", EIO};
        update(std::string_view(buffer.data(), *n));
        at += *n;
    }
    return {};
}

bool BLCloudDownload::Digest::matches() const {
    // Finishing a copy leaves the running context usable.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    // A hash that cannot be finished counts as a mismatch.
    if (!copy || !EVP_MD_CTX_copy_ex(copy, context_->ctx)) {
        EVP_MD_CTX_free(copy);
        return false;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool done = EVP_DigestFinal_ex(copy, out, &size) == 1;
    EVP_MD_CTX_free(copy);
    if (!done) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, in lower case like `expected`: byte 0xA3 becomes "a3".
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex == context_->expected;
}

}  // namespace bl
