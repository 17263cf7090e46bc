#pragma once
// Who may drive the device that `brimlet serve` shows: only a page loaded
// from the loopback address that serve printed, carrying its secret. Other
// pages open in the same browser know neither the secret nor that origin,
// and a name that merely resolves to loopback (DNS rebinding) fails the
// Host check.
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace brimlet::serve {

// 128 random bits from the kernel, as 32 lower-case hex digits.
foundation::Result<std::string> makeSecret();

class RequestGuard {
public:
    RequestGuard(std::string secret, int port);
    // Succeeds when the request may go on, else says why it is refused.
    // `origin` is empty when the request had none (a plain navigation).
    foundation::Result<void> admit(std::string_view host, std::string_view origin, std::string_view key) const;
    const std::string& secret() const { return secret_; }
    // "127.0.0.1:PORT"
    const std::string& authority() const { return authority_; }

private:
    std::string secret_;
    std::string authority_;
};

}  // namespace brimlet::serve
