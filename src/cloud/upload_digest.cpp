/*
 * Hashes the start of an open file in repeated calls to step(), each reading at most one slice and
 * feeding it to an OpenSSL context. The call that reaches the wanted size also finishes the hash
 * and writes it as hex text. An error number and a done flag carry the outcome to hex(), which
 * gives the text or the failure.
 */
#include "cloud/upload_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace bl {

namespace {

constexpr std::size_t kSlice = 1u << 20;

}  // namespace

struct UploadDigest::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

UploadDigest::UploadDigest(Kind kind, int fd, std::uint64_t size)
    : context_(std::make_unique<Context>()), fd_(fd), size_(size) {
    const EVP_MD* md = kind == Kind::SHA1 ? EVP_sha1() : EVP_md5();
    if (!context_->ctx || EVP_DigestInit_ex(context_->ctx, md, nullptr) != 1) {
        // Marking it done here keeps step() from using a context that was not set up.
        errno_ = ENOMEM;
        done_ = true;
    }
}

UploadDigest::~UploadDigest() = default;

bool UploadDigest::step() {
    if (done_) return false;
    if (read_ < size_) {
        if (buffer_.empty()) buffer_.resize(kSlice);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kSlice, size_ - read_));
        ssize_t got;
        do {
            // pread takes its offset from read_ and leaves the descriptor's own position alone.
            got = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(read_));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // A read of 0 means the file ended before size_ bytes; end of file sets no errno, so
            // EIO stands for it.
            errno_ = got < 0 ? errno : EIO;
            done_ = true;
            return false;
        }
        EVP_DigestUpdate(context_->ctx, buffer_.data(), static_cast<std::size_t>(got));
        read_ += static_cast<std::uint64_t>(got);
        // The last slice falls through to the finish: 2.5 MiB gives true, true, false. An empty
        // file comes there at its first step.
        if (read_ < size_) return true;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(context_->ctx, md, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) (hex_ += kHex[md[i] >> 4]) += kHex[md[i] & 15];
    done_ = true;
    buffer_ = {};
    return false;
}

foundation::Result<std::string> UploadDigest::hex() const {
    if (errno_) return foundation::Failure::fromErrno("cannot read the file to check it", errno_);
    if (!done_) return foundation::Failure{"the file's digest is not complete"};
    return hex_;
}

bool sameDigest(const std::string& a, const std::string& b) {
    // Two empty texts do not match, so a missing digest cannot pass as equal.
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace bl
