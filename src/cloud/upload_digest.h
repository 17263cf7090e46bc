#pragma once
// The digest of a file being uploaded, read a slice at a time beside the
// transfer, so that neither the file nor a long read ever holds up the
// main loop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace bl {

class UploadDigest {
public:
    enum class Kind { SHA1, MD5 };
    // Over the first `size` bytes of the open file `fd` (kept open by the
    // caller until the digest is done).
    UploadDigest(Kind kind, int fd, std::uint64_t size);
    ~UploadDigest();
    UploadDigest(const UploadDigest&) = delete;
    UploadDigest& operator=(const UploadDigest&) = delete;

    // Reads the next slice: false once the file has been read (or failed).
    bool step();
    bool done() const { return done_; }
    // Lower-case hexadecimal, or what failed.
    foundation::Result<std::string> hex() const;

private:
    struct Context;
    std::unique_ptr<Context> context_;
    int fd_;
    std::uint64_t size_;
    std::uint64_t read_ = 0;
    std::vector<char> buffer_;
    bool done_ = false;
    int errno_ = 0;
    std::string hex_;
};

// True when two hexadecimal digests are equal, ignoring case.
bool sameDigest(const std::string& a, const std::string& b);

}  // namespace bl
