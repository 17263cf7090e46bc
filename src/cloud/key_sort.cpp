#include "cloud/key_sort.h"

#include <algorithm>
#include <cstring>

namespace bl {

namespace {

struct Slot {
    std::uint64_t chunk;  // eight key bytes from the present depth, big-endian
    std::uint64_t next;   // the eight after them, read with the first ones
    std::uint32_t index;
};

// Below this many items a comparison sort beats another radix pass.
constexpr std::size_t kSmallRun = 48;
// Past this many key bytes shared, the rest is compared whole rather than
// recursing further.
constexpr std::size_t kDeepest = 256;

class KeySorter {
public:
    KeySorter(const std::uint8_t* keys, const std::vector<KeySpan>& spans, const std::vector<std::string_view>& names,
              std::vector<Slot>& buffer)
        : keys_(keys), spans_(spans), names_(names), buffer_(buffer) {}

    // Sorts slots whose chunk holds their key bytes from `depth` on; with
    // nextReady their next holds the eight after them.
    void sort(Slot* first, Slot* last, std::size_t depth, bool nextReady) {
        const std::size_t n = static_cast<std::size_t>(last - first);
        if (n <= kSmallRun || depth >= kDeepest) {
            std::sort(first, last, [&](const Slot& a, const Slot& b) {
                if (a.chunk != b.chunk) return a.chunk < b.chunk;
                return less(a.index, b.index, depth + 8);
            });
            return;
        }
        radix(first, last);
        for (Slot* run = first; run != last;) {
            Slot* end = run + 1;
            while (end != last && end->chunk == run->chunk) ++end;
            if (end - run > 1) {
                // Keys that end within these eight bytes are equal (a key has
                // no zero bytes, so the padding tells where one ends) and come
                // before those that go on.
                Slot* goOn =
                    std::partition(run, end, [&](const Slot& s) { return spans_[s.index].length <= depth + 8; });
                std::sort(run, goOn, [&](const Slot& a, const Slot& b) { return tieLess(a.index, b.index); });
                if (end - goOn > 1) {
                    for (Slot* s = goOn; s != end; ++s) s->chunk = nextReady ? s->next : chunkAt(s->index, depth + 8);
                    sort(goOn, end, depth + 8, false);
                }
            }
            run = end;
        }
    }

    std::uint64_t chunkAt(std::uint32_t index, std::size_t depth) const {
        const KeySpan& span = spans_[index];
        if (span.length <= depth) return 0;
        const std::size_t n = std::min<std::size_t>(8, span.length - depth);
        const std::uint8_t* p = keys_ + span.start + depth;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i) v = v << 8 | (i < n ? p[i] : 0u);
        return v;
    }

private:
    bool tieLess(std::uint32_t a, std::uint32_t b) const {
        int r = names_[a].compare(names_[b]);
        return r != 0 ? r < 0 : a < b;
    }

    // The whole comparison from `depth` on.
    bool less(std::uint32_t a, std::uint32_t b, std::size_t depth) const {
        const KeySpan& x = spans_[a];
        const KeySpan& y = spans_[b];
        std::size_t xl = x.length > depth ? x.length - depth : 0, yl = y.length > depth ? y.length - depth : 0;
        if (xl || yl) {
            int r = std::memcmp(keys_ + x.start + depth, keys_ + y.start + depth, std::min(xl, yl));
            if (r != 0) return r < 0;
            if (xl != yl) return xl < yl;
        }
        return tieLess(a, b);
    }

    // Stable least-significant-byte-first passes over the chunks, skipping
    // bytes that all items share.
    void radix(Slot* first, Slot* last) {
        const std::size_t n = static_cast<std::size_t>(last - first);
        std::size_t counts[8][256] = {};
        for (const Slot* s = first; s != last; ++s)
            for (int b = 0; b < 8; ++b) ++counts[b][(s->chunk >> (8 * b)) & 0xFF];
        buffer_.resize(std::max(buffer_.size(), n));
        Slot* from = first;
        Slot* to = buffer_.data();
        for (int b = 0; b < 8; ++b) {
            if (counts[b][(first->chunk >> (8 * b)) & 0xFF] == n) continue;
            std::size_t offset[256];
            std::size_t sum = 0;
            for (int v = 0; v < 256; ++v) {
                offset[v] = sum;
                sum += counts[b][v];
            }
            for (const Slot* s = from; s != from + n; ++s) to[offset[(s->chunk >> (8 * b)) & 0xFF]++] = *s;
            std::swap(from, to);
        }
        if (from != first) std::copy(from, from + n, first);
    }

    const std::uint8_t* keys_;
    const std::vector<KeySpan>& spans_;
    const std::vector<std::string_view>& names_;
    std::vector<Slot>& buffer_;
};

}  // namespace

std::vector<std::uint32_t> orderByKeys(const std::uint8_t* keys, const std::vector<KeySpan>& spans,
                                       const std::vector<std::string_view>& names) {
    // Kept between calls: no fresh pages for every listing.
    thread_local std::vector<Slot> slots, buffer;
    slots.resize(spans.size());
    KeySorter sorter(keys, spans, names, buffer);
    // In key order here, so both chunks come from memory read in order.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto index = static_cast<std::uint32_t>(i);
        slots[i] = {sorter.chunkAt(index, 0), sorter.chunkAt(index, 8), index};
    }
    sorter.sort(slots.data(), slots.data() + slots.size(), 0, true);
    std::vector<std::uint32_t> order(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].index;
    return order;
}

}  // namespace bl
