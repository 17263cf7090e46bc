#pragma once
// Errors of the HTTP client: codes of the URL error domain, made as NSError
// values with a description. Failures travel as these objects; nothing is
// thrown.
#include <string>

#include "foundation/error.h"

namespace foundation {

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
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
};

Ref<NSError> makeURLError(long code, const std::string& description);
// The code of an error, 0 for none.
long errorCode(const NSError* error);

}  // namespace foundation
