#pragma once
// The answer of an HTTP server: status, header fields as sent, announced
// length and the address that answered (after redirects).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/collections.h"

namespace foundation {

class NSHTTPURLResponse : public objc::NSObject {
public:
    static constexpr std::int64_t kUnknownLength = -1;
    using Header = std::pair<std::string, std::string>;

    NSHTTPURLResponse() = default;
    NSHTTPURLResponse(std::string url, long status, std::vector<Header> headers, std::int64_t expectedLength)
        : url_(std::move(url)), status_(status), headers_(std::move(headers)), length_(expectedLength) {}

    long statusCode() const { return status_; }
    // Field names as the server wrote them; a repeated field is joined by ", ".
    Ref<NSDictionary> allHeaderFields() const;
    std::string valueForHTTPHeaderField(std::string_view name) const;
    // The announced body length, or -1 when the answer announces none.
    std::int64_t expectedContentLength() const { return length_; }
    const std::string& urlString() const { return url_; }
    Value URL() const;
    const std::vector<Header>& headers() const { return headers_; }
    std::string description() const override;

private:
    std::string url_;
    long status_ = 0;
    std::vector<Header> headers_;
    std::int64_t length_ = kUnknownLength;
};

}  // namespace foundation
