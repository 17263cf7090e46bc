#pragma once
// Reads an HTTP answer's header block line by line, as the transfer library
// hands the lines over: the status, the fields and the announced length.
// A server may send anything here, so the block is bounded.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/http/url_response.h"

namespace foundation {

class HTTPHeaderReader {
public:
    static constexpr std::size_t kMaxFields = 500;
    static constexpr std::size_t kMaxBytes = 256 * 1024;

    enum class Read {
        More,      // a status or field line
        Interim,   // the end of a 1xx block: another block follows
        Complete,  // the end of the final block
        TooLarge,  // past the bounds: the answer is to be refused
    };
    // One line, with or without its line end. A status line ("HTTP/...")
    // starts a new block, as each answer of a redirect chain sends one.
    Read addLine(std::string_view line);

    long status() const { return status_; }
    const std::vector<NSHTTPURLResponse::Header>& headers() const { return headers_; }
    std::vector<NSHTTPURLResponse::Header> takeHeaders() { return std::move(headers_); }
    bool hasField(std::string_view name) const;
    // Content-Length, or -1 when absent, not a number, negative or chunked.
    std::int64_t expectedLength() const;

private:
    long status_ = 0;
    std::size_t bytes_ = 0;
    std::vector<NSHTTPURLResponse::Header> headers_;
};

}  // namespace foundation
