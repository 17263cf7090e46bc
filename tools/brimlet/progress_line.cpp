#include "brimlet/progress_line.h"

#include <algorithm>
#include <cmath>

#include "finder/lf_finder_entry.h"

namespace brimlet {

namespace {

constexpr int kBarWidth = 20;

// "45 s", "3 min 20 s", "2 h 5 min": whole seconds, rounded up, as no
// transfer ends sooner than it says.
std::string durationText(double seconds) {
    const auto s = static_cast<std::uint64_t>(std::ceil(seconds));
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min" + (s % 60 ? " " + std::to_string(s % 60) + " s" : "");
    return std::to_string(s / 3600) + " h" + (s % 3600 / 60 ? " " + std::to_string(s % 3600 / 60) + " min" : "");
}

}  // namespace

std::string progressLine(const std::string& name, const TransferSample& s) {
    const bool sized = s.expected > 0;
    const std::uint64_t received = sized ? std::min(s.received, s.expected) : s.received;
    const double fraction = sized ? static_cast<double>(received) / static_cast<double>(s.expected) : 0;
    // Floor both, so that neither the bar nor the percentage says done early.
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string line = name + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    if (sized) line += std::to_string(static_cast<int>(fraction * 100)) + "% ";
    line += finder::formatFileSize(received);
    if (sized) line += " of " + finder::formatFileSize(s.expected);
    if (s.elapsed <= 0) return line;
    const std::uint64_t gained = received > s.receivedAtStart ? received - s.receivedAtStart : 0;
    const double rate = static_cast<double>(gained) / s.elapsed;
    const auto shownRate = static_cast<unsigned long long>(rate);
    line += ", " + finder::formatFileSize(shownRate) + "/s";
    // A stalled transfer gets no guess of its end.
    if (sized && shownRate > 0 && received < s.expected)
        line += ", " + durationText(static_cast<double>(s.expected - received) / rate) + " left";
    return line;
}

}  // namespace brimlet
