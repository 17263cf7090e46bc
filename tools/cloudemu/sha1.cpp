/*
 * Computes SHA-1 digests in hex, of memory or of a file, and a 64-bit FNV-1a hash. Both SHA-1
 * functions start a context with startSha1, feed it bytes and end in finishHex. A failure at any
 * of these steps gives an empty string, which no real digest equals.
 */
#include "cloudemu/sha1.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "foundation/fd_io.h"

namespace cloudemu {

namespace {

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

Digest startSha1() {
    Digest d(EVP_MD_CTX_new());
    if (d && EVP_DigestInit_ex(d.get(), EVP_sha1(), nullptr) != 1) d.reset();
    return d;
}

std::string finishHex(EVP_MD_CTX* d) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(d, md, &len) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: byte 0x3f becomes "3f", so SHA-1's 20 bytes give 40 characters.
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

}  // namespace

std::string sha1Hex(std::string_view data) {
    Digest d = startSha1();
    if (!d || EVP_DigestUpdate(d.get(), data.data(), data.size()) != 1) return {};
    return finishHex(d.get());
}

std::string sha1OfFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    Digest d = startSha1();
    std::vector<char> buf(1 << 16);
    bool ok = d != nullptr;
    while (ok) {
        auto n = foundation::readSome(fd, buf.data(), buf.size());
        // Zero bytes mean the end of the file and leave `ok` true; a failed read makes it false.
        if (!n || *n == 0) {
            ok = n.ok();
            break;
        }
        ok = EVP_DigestUpdate(d.get(), buf.data(), *n) == 1;
    }
    ::close(fd);
    return ok ? finishHex(d.get()) : std::string();
}

std::uint64_t fnv1a(std::string_view data, std::uint64_t seed) {
    std::uint64_t h = seed;
    // Taken as unsigned, so that bytes from 128 up are not sign-extended into the high bits of
    // `h`.
    for (unsigned char c : data) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace cloudemu
