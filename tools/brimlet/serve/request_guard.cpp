/*
 * Makes the key for one server and checks requests against it. The guard keeps the key and the
 * exact host and port, and a request must pass the Host, Origin and key checks in that order.
 */
#include "brimlet/serve/request_guard.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace brimlet::serve {

namespace {

// Compares without stopping at the first difference, so the time taken
// tells nothing about how much of a guess was right.
bool sameSecret(std::string_view a, std::string_view b) {
    // Only a difference in length returns early.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

foundation::Result<std::string> makeSecret() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // The kernel may give fewer bytes than asked, or be interrupted by a signal, so the loop
        // goes on from what it has.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return foundation::Failure::fromErrno("cannot read random bytes from the kernel", errno);
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        // High half first: the byte 0x3f becomes "3f".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

RequestGuard::RequestGuard(std::string secret, int port)
    : secret_(std::move(secret)), authority_("127.0.0.1:" + std::to_string(port)) {}

foundation::Result<void> RequestGuard::admit(std::string_view host, std::string_view origin,
                                             std::string_view key) const {
    using foundation::Failure;
    if (host != authority_) return Failure{"Host is not " + authority_};
    if (!origin.empty() && origin != "http://" + authority_) return Failure{"Origin is not http://" + authority_};
    // An empty secret refuses everyone; otherwise a request without a key would match it.
    if (secret_.empty() || !sameSecret(key, secret_)) return Failure{"missing or wrong key"};
    return {};
}

}  // namespace brimlet::serve
