#include "cloud/key_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bl {

namespace {

struct Slot {
    std::uint64_t chunk;  // the eight key bytes around the present depth, big-endian
    std::uint32_t index;
};

// Below this many items a comparison sort beats another radix pass.
constexpr std::size_t kSmallRun = 32;
// Past this many key bytes shared, the rest is compared whole rather than
// going on byte by byte.
constexpr std::size_t kDeepest = 256;

// Byte by byte from the first: names of a folder tend to share long
// beginnings, and a byte that every item of a group shares costs one
// counting pass and no moves.
class KeySorter {
public:
    KeySorter(const std::uint8_t* keys, const std::vector<KeySpan>& spans, const std::vector<std::string_view>& names,
              std::vector<Slot>& buffer)
        : keys_(keys), spans_(spans), names_(names), buffer_(buffer) {}

    std::uint64_t chunkAt(std::uint32_t index, std::size_t depth) const {
        const KeySpan& span = spans_[index];
        if (span.length <= depth) return 0;
        const std::size_t n = std::min<std::size_t>(8, span.length - depth);
        const std::uint8_t* p = keys_ + span.start + depth;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i) v = v << 8 | (i < n ? p[i] : 0u);
        return v;
    }

    // Sorts slots whose keys agree before `depth` and whose chunk holds
    // their bytes from depth rounded down to eight.
    void sort(Slot* first, Slot* last, std::size_t depth) {
        while (true) {
            const std::size_t n = static_cast<std::size_t>(last - first);
            const std::size_t base = depth & ~std::size_t{7};
            if (n <= kSmallRun || depth >= kDeepest) {
                std::sort(first, last, [&](const Slot& a, const Slot& b) {
                    if (a.chunk != b.chunk) return a.chunk < b.chunk;
                    return less(a.index, b.index, base + 8);
                });
                return;
            }
            // The first byte of the chunk at which any two slots differ, in
            // one pass: bytes that all share cost no counting.
            const std::uint64_t head = first->chunk;
            std::uint64_t differ = 0;
            for (const Slot* s = first + 1; s != last; ++s) differ |= s->chunk ^ head;
            if (differ == 0) {
                // One chunk for all: the keys ended in it together (a key has
                // no zero bytes, and its chunk is padded with them) or all go
                // on to the next chunk.
                if ((head & 0xFF) == 0) return tieSort(first, last);
                depth = base + 7;
                advance(first, last, depth++);
                continue;
            }
            depth = base + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
            const unsigned shift = static_cast<unsigned>(56 - 8 * (depth - base));
            std::uint32_t count[256] = {};
            for (const Slot* s = first; s != last; ++s) ++count[(s->chunk >> shift) & 0xFF];
            std::uint32_t offset[256];
            std::uint32_t sum = 0;
            for (int v = 0; v < 256; ++v) {
                offset[v] = sum;
                sum += count[v];
            }
            buffer_.resize(std::max(buffer_.size(), n));
            for (const Slot* s = first; s != last; ++s) buffer_[offset[(s->chunk >> shift) & 0xFF]++] = *s;
            std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n), first);
            Slot* bucket = first;
            for (int v = 0; v < 256; ++v) {
                Slot* end = bucket + count[v];
                if (count[v] > 1) {
                    if (v == 0) {
                        tieSort(bucket, end);
                    } else {
                        advance(bucket, end, depth);
                        sort(bucket, end, depth + 1);
                    }
                }
                bucket = end;
            }
            return;
        }
    }

private:
    // Readies the chunks for the byte after `depth`.
    void advance(Slot* first, Slot* last, std::size_t depth) {
        if ((depth + 1) % 8 != 0) return;
        for (Slot* s = first; s != last; ++s) s->chunk = chunkAt(s->index, depth + 1);
    }

    // Equal keys: by name, then by position.
    void tieSort(Slot* first, Slot* last) {
        std::sort(first, last, [&](const Slot& a, const Slot& b) { return tieLess(a.index, b.index); });
    }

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
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto index = static_cast<std::uint32_t>(i);
        slots[i] = {sorter.chunkAt(index, 0), index};
    }
    sorter.sort(slots.data(), slots.data() + slots.size(), 0);
    std::vector<std::uint32_t> order(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].index;
    return order;
}

}  // namespace bl
