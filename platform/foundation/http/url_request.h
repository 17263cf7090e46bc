#pragma once
// HTTP requests: an address, a method, header fields in the order they were
// added, a body and a time-out. NSURLRequest is read-only to its users;
// NSMutableURLRequest adds the setters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/collections.h"

namespace foundation {

// A body read as it is sent: bytes before, a range of a file, bytes after.
// Only the two small texts are held; the file's bytes are read from the
// disk as the connection sends them, so a body of any size costs a buffer.
struct HTTPFileBody {
    std::string head;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string tail;

    std::uint64_t size() const { return head.size() + length + tail.size(); }
};

class NSURLRequest : public objc::NSObject {
public:
    using Header = std::pair<std::string, std::string>;
    static constexpr double kDefaultTimeout = 60.0;

    NSURLRequest() = default;
    explicit NSURLRequest(std::string url) : url_(std::move(url)) {}
    // `requestWithURL:`: takes an NSURL (anything answering absoluteString)
    // or a string.
    static Ref<NSURLRequest> requestWithURL(const Value& url);

    const std::string& urlString() const { return url_; }
    // An NSURL when that class is present, otherwise the address as a string.
    Value URL() const;
    const std::string& HTTPMethod() const { return method_; }
    const std::vector<Header>& headers() const { return headers_; }
    // Case-insensitive lookup; empty when absent.
    std::string valueForHTTPHeaderField(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    Ref<NSDictionary> allHTTPHeaderFields() const;
    Ref<NSData> HTTPBody() const { return body_; }
    // The streamed body, when one was set instead of HTTPBody.
    const std::shared_ptr<const HTTPFileBody>& HTTPBodyFile() const { return bodyFile_; }
    bool hasBody() const { return (body_ && !body_->bytes().empty()) || (bodyFile_ && bodyFile_->size() > 0); }
    double timeoutInterval() const { return timeout_; }

    Ref<NSURLRequest> mutableCopy() const;
    std::string description() const override;

protected:
    friend class NSMutableURLRequest;
    std::string url_;
    std::string method_ = "GET";
    std::vector<Header> headers_;
    Ref<NSData> body_;
    std::shared_ptr<const HTTPFileBody> bodyFile_;  // immutable, shared by copies
    double timeout_ = kDefaultTimeout;
};

class NSMutableURLRequest : public NSURLRequest {
public:
    NSMutableURLRequest() = default;
    explicit NSMutableURLRequest(std::string url) : NSURLRequest(std::move(url)) {}
    static Ref<NSMutableURLRequest> requestWithURL(const Value& url);
    static Ref<NSMutableURLRequest> copyOf(const NSURLRequest& r);

    void setURL(const Value& url);
    void setHTTPMethod(const std::string& method);
    // Adds a value; a field that is already present gets it appended after
    // a comma, as HTTP allows for repeated fields.
    void addValueForHTTPHeaderField(const std::string& value, const std::string& field);
    // Replaces the field's value; an empty value removes the field.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
    // Each body replaces the other kind.
    void setHTTPBody(Ref<NSData> body) {
        body_ = std::move(body);
        bodyFile_ = nullptr;
    }
    void setHTTPBodyBytes(std::string bytes) { setHTTPBody(NSData::create(std::move(bytes))); }
    // `head`, then `length` bytes of the file at `path` from `offset`, then
    // `tail`. The file is opened when the request is sent; one that cannot
    // be opened, or that ends before the range does, fails the connection
    // with the file's error.
    void setHTTPBodyFile(std::string head, std::string path, std::uint64_t offset, std::uint64_t length,
                         std::string tail = {});
    void setTimeoutInterval(double seconds) { timeout_ = seconds > 0 ? seconds : kDefaultTimeout; }
};

// The address of an NSURL or a string value.
std::string urlStringFromValue(const Value& url);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace foundation
