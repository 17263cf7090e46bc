#include "brimlet/transfer_report.h"

#include <algorithm>

#include "brimlet/progress_line.h"

namespace brimlet {

TransferReport::~TransferReport() {
    if (drawn_) out_ << '\n';
    out_.flush();
}

void TransferReport::update(const std::vector<TransferState>& running) {
    for (const auto& t : running) {
        if (terminal_) {
            draw(t);
            continue;
        }
        const double fraction = t.total ? std::min(1.0, static_cast<double>(t.done) / static_cast<double>(t.total))
                                        : 0.0;
        const int quarter = static_cast<int>(fraction * 4);
        int& shown = quarters_[t.name];
        for (; shown < quarter; ++shown) out_ << t.name << ": " << (shown + 1) * 25 << "%\n";
    }
}

void TransferReport::draw(const TransferState& t) {
    auto now = std::chrono::steady_clock::now();
    auto [seen, fresh] = starts_.try_emplace(t.transfer.object(), Start{now, t.done, t.transfer});
    // The loop asks at every turn; a terminal needs a few drawings a second.
    if (!fresh && drawn_ && now - lastDrawing_ < std::chrono::milliseconds(100)) return;
    lastDrawing_ = now;
    TransferSample sample;
    sample.received = t.done;
    sample.expected = t.total;
    sample.receivedAtStart = seen->second.done;
    sample.elapsed = std::chrono::duration<double>(now - seen->second.at).count();
    // Clear to the end of the line: the last drawing may have been longer.
    out_ << '\r' << progressLine(t.name, sample) << "\x1b[K" << std::flush;
    drawn_ = true;
}

}  // namespace brimlet
