#pragma once
// Errors of the HTTP client: the URL error domain and its codes, made as
// NSError values. Failures travel as these objects; nothing is thrown.
#include <string>

#if __has_include("foundation/error.h")
#include "foundation/error.h"
#define BRIMLET_HTTP_HAS_FOUNDATION_ERROR 1
#else
#include "objc/nsobject.h"

namespace foundation {

// Interim error object until the shared one lands: domain, code, text.
class NSError : public objc::NSObject {
public:
    NSError() = default;
    NSError(std::string domain, long code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}
    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }
    std::string description() const override;

private:
    std::string domain_;
    long code_ = 0;
    std::string description_;
};

}  // namespace foundation
#endif

namespace foundation {

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";

enum NSURLErrorCode : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorCannotCreateFile = -3000,
};

objc::Ref<NSError> makeURLError(long code, const std::string& description);
long errorCode(const NSError* error);
std::string errorDomain(const NSError* error);
std::string errorDescription(const NSError* error);

}  // namespace foundation
