#pragma once
// The running checksum of a download: fed with every byte that goes into
// the partial file, compared with what the listing announced at the end.
#include <memory>
#include <string_view>

#include "cloud/cloud_download.h"

namespace bl {

struct BLCloudDownload::Digest {
    // None for no checksum, or one that cannot be a digest of its kind (a
    // malformed announcement must not fail every download of the file).
    static std::unique_ptr<Digest> make(const BLDownloadChecksum& checksum);
    ~Digest();

    void restart();
    void update(std::string_view bytes);
    // Feeds the first `length` bytes of an open file; fails when they
    // cannot all be read.
    foundation::Result<void> updateFromFile(int fd, unsigned long long length);
    // Whether everything fed so far hashes to the announced value.
    bool matches() const;

private:
    Digest() = default;
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace bl
