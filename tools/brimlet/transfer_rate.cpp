#include "brimlet/transfer_rate.h"

#include <charconv>
#include <cmath>
#include <string>

namespace brimlet {

foundation::Result<std::uint64_t> parseTransferRate(std::string_view text) {
    using foundation::Failure;
    const std::string shown(text);
    if (text == "off") return std::uint64_t{0};
    auto refused = [&shown](const char* why) { return Failure{"the speed '" + shown + "' is refused", why}; };
    double unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                unit = 1024.0;
                break;
            case 'm':
            case 'M':
                unit = 1024.0 * 1024;
                break;
            case 'g':
            case 'G':
                unit = 1024.0 * 1024 * 1024;
                break;
            default:
                break;
        }
        if (unit != 1) text.remove_suffix(1);
    }
    // Digits and at most one point only: from_chars alone would also take
    // "inf", "nan" and exponents.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos)
        return refused("give bytes per second as a number, optionally followed by k, M or G, or off");
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size())
        return refused("give bytes per second as a number, optionally followed by k, M or G, or off");
    const double bytes = std::floor(value * unit);
    if (bytes < 1) return refused("a speed must be at least one byte per second; off lifts the limit");
    if (bytes > 1e15) return refused("a speed must be at most 1e15 bytes per second");
    return static_cast<std::uint64_t>(bytes);
}

}  // namespace brimlet
