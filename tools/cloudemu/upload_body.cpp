/*
 * Streams a request body to a file descriptor, to a map of form fields or to nowhere. toFile and
 * multipartToFile let httplib's reader push pieces into accept, which applies the throttle,
 * writes, and stops the reader by returning false. The flags accept leaves behind tell a
 * deliberate cut from a failure. The object keeps references to the request, reader and throttle,
 * which must outlive it.
 */
#include "cloudemu/upload_body.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <thread>

namespace cloudemu {

namespace {

// Where a cut body stops when its length is unknown.
constexpr std::uint64_t kCutWithoutLength = 64 * 1024;
constexpr std::size_t kFieldLimit = 64 * 1024;

// write may take only part of the data or be interrupted by a signal, so it is repeated until
// nothing is left.
bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

UploadBody::UploadBody(const httplib::Request& req, const httplib::ContentReader& reader,
                       const std::atomic<std::uint64_t>& throttle, bool dropMidway)
    : req_(req), reader_(reader), throttle_(throttle) {
    if (req.has_header("Content-Length")) {
        const std::string v = req.get_header_value("Content-Length");
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole value must be a number that fits: "12x" or an overflowing one leaves the
        // length unknown.
        if (ec == std::errc() && end == v.data() + v.size()) length_ = n;
    }
    if (dropMidway) cutAt_ = length_ ? *length_ / 2 : kCutWithoutLength;
}

bool UploadBody::accept(const char* data, std::size_t n, int fd, std::uint64_t& written) {
    std::size_t take = n;
    // Trims the piece that reaches the cut. With a length of 1000 the cut is at 500: after 400
    // bytes, a piece of 300 is trimmed to 100. Without a cut the limit is the largest 64-bit
    // value.
    if (seen_ + take >= cutAt_) take = static_cast<std::size_t>(cutAt_ - seen_);
    // Read afresh for each piece, so a changed limit takes hold during an upload. 65536 bytes at a
    // limit of 32768 wait two seconds; zero means no limit.
    if (const std::uint64_t limit = throttle_.load(); limit > 0 && take > 0)
        std::this_thread::sleep_for(
            std::chrono::duration<double>(static_cast<double>(take) / static_cast<double>(limit)));
    if (fd >= 0 && take > 0) {
        if (!writeAll(fd, data, take)) {
            failed_ = true;
            return false;
        }
        written += take;
    }
    seen_ += take;
    if (seen_ >= cutAt_) {
        cut_ = true;
        return false;
    }
    return true;
}

UploadBody::Outcome UploadBody::toFile(int fd, std::uint64_t& written) {
    // Set before reading, so that a later discard does not read again even after a cut or a
    // failure.
    consumed_ = true;
    bool whole = reader_([&](const char* data, std::size_t n) { return accept(data, n, fd, written); });
    // Asked first, because a cut also makes the reader report an incomplete body.
    if (cut_) return Outcome::Cut;
    return whole && !failed_ ? Outcome::Complete : Outcome::Failed;
}

UploadBody::Outcome UploadBody::multipartToFile(const std::string& filePart, int fd, std::uint64_t& written,
                                                std::map<std::string, std::string>& fields) {
    consumed_ = true;
    std::string part;
    bool tooLong = false;
    bool whole = reader_(
        [&](const httplib::MultipartFormData& header) {
            // Content pieces come without a name; they belong to the part whose header came last.
            part = header.name;
            return true;
        },
        [&](const char* data, std::size_t n) {
            if (part == filePart) return accept(data, n, fd, written);
            std::string& field = fields[part];
            // Checked before appending: a field of 65000 bytes refuses a piece of 600, as 65600
            // exceeds 65536. Parts sharing a name share one field and its limit.
            if (field.size() + n > kFieldLimit) {
                tooLong = true;
                return false;
            }
            field.append(data, n);
            // Descriptor -1 writes nothing, but the field's bytes still count toward the throttle
            // and the cut.
            return accept(data, n, -1, written);
        });
    if (cut_) return Outcome::Cut;
    return whole && !failed_ && !tooLong ? Outcome::Complete : Outcome::Failed;
}

void UploadBody::discard() {
    if (consumed_) return;
    consumed_ = true;
    // The reader needs a header callback too for multipart bodies. Neither form goes through
    // accept, so discarding is not slowed or cut.
    if (req_.is_multipart_form_data()) {
        reader_([](const httplib::MultipartFormData&) { return true; }, [](const char*, std::size_t) { return true; });
    } else {
        reader_([](const char*, std::size_t) { return true; });
    }
}

}  // namespace cloudemu
