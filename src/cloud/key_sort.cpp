#include "cloud/key_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cloud/side_by_side.h"

namespace bl {

namespace {

struct Slot {
    std::uint64_t chunk;  // eight key bytes from the group's present base, big-endian
    std::uint32_t index;
};

// Below this many items a comparison sort beats another radix pass.
constexpr std::size_t kSmallRun = 32;
// Past this many key bytes shared, the rest is compared whole rather than
// going on chunk by chunk.
constexpr std::size_t kDeepest = 256;
// Bucket counts of one pass: 2^8 for small groups up to 2^11, beyond which
// the scattered writes stop fitting the cache.
constexpr unsigned kNarrowest = 8, kWidest = 11;
// From this many items on, the groups of the first pass are sorted on two
// threads.
constexpr std::size_t kSortInTwoFrom = 16384;

// Each pass splits a group by the bits that follow the first bit at which
// any two of its keys differ, so the long beginnings that names of a
// folder share cost no passes, and a pass spends no buckets on bits that
// are the same throughout.
class KeySorter {
public:
    KeySorter(const std::uint8_t* keys, const std::vector<KeySpan>& spans, const std::vector<std::string_view>& names,
              std::vector<Slot>& buffer, std::vector<std::uint32_t>& counts)
        : keys_(keys), spans_(spans), names_(names), buffer_(buffer), counts_(counts) {}

    // The key bytes from `depth`, zero past the key's end. The key block
    // is readable for eight bytes past its last key.
    std::uint64_t chunkAt(std::uint32_t index, std::size_t depth) const {
        const KeySpan& span = spans_[index];
        if (span.length <= depth) return 0;
        std::uint64_t v;
        std::memcpy(&v, keys_ + span.start + depth, sizeof v);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        const std::size_t left = span.length - depth;
        return left >= 8 ? v : v & ~(~std::uint64_t{0} >> (8 * left));
    }

    // Sorts slots whose keys agree before `base` and whose chunks hold
    // their bytes from there.
    void sort(Slot* first, Slot* last, std::size_t base) {
        unsigned shift = 0, width = 0;
        if (!readyToSplit(first, last, base, shift, width)) return;
        const std::size_t mark = counts_.size();
        scatter(first, last, shift, width);
        const std::size_t buckets = std::size_t{1} << width;
        Slot* bucket = first;
        for (std::size_t v = 0; v < buckets; ++v) {
            const std::uint32_t c = counts_[mark + v];  // the stack may move while buckets sort
            if (c > 1) sort(bucket, bucket + c, base);
            bucket += c;
        }
        counts_.resize(mark);
    }

    // The same, with the buckets of the first pass shared out between this
    // sorter and `helper`, which runs on a second thread.
    void sortInTwo(Slot* first, Slot* last, KeySorter& helper) {
        std::size_t base = 0;
        unsigned shift = 0, width = 0;
        if (!readyToSplit(first, last, base, shift, width)) return;
        const std::size_t mark = counts_.size();
        const std::uint32_t* scattered = scatter(first, last, shift, width);
        const std::vector<std::uint32_t> count(scattered, scattered + (std::size_t{1} << width));
        counts_.resize(mark);
        // The helper takes buckets from the front until it has half the slots.
        const std::size_t half = static_cast<std::size_t>(last - first) / 2;
        std::size_t split = 0, before = 0;
        while (split < count.size() && before < half) before += count[split++];
        auto sortBuckets = [&](KeySorter& sorter, std::size_t from, std::size_t to, Slot* at) {
            for (std::size_t v = from; v < to; ++v) {
                if (count[v] > 1) sorter.sort(at, at + count[v], base);
                at += count[v];
            }
        };
        sideBySide([&] { sortBuckets(helper, 0, split, first); },
                   [&] { sortBuckets(*this, split, count.size(), first + before); });
    }

private:
    // Brings slots to the point where a radix pass splits them: false when
    // they were sorted on the way, true with the pass's bits otherwise.
    bool readyToSplit(Slot* first, Slot* last, std::size_t& base, unsigned& shift, unsigned& width) {
        while (true) {
            const std::size_t n = static_cast<std::size_t>(last - first);
            if (n <= kSmallRun || base >= kDeepest) {
                const std::size_t from = base + 8;
                std::sort(first, last, [&](const Slot& a, const Slot& b) {
                    if (a.chunk != b.chunk) return a.chunk < b.chunk;
                    return less(a.index, b.index, from);
                });
                return false;
            }
            const std::uint64_t head = first->chunk;
            std::uint64_t differ = 0;
            for (const Slot* s = first + 1; s != last; ++s) differ |= s->chunk ^ head;
            if (differ == 0) {
                // One chunk for all: the keys ended in it together (a key has
                // no zero bytes, and its chunk is padded with them) or all go
                // on past it.
                if ((head & 0xFF) == 0) {
                    tieSort(first, last);
                    return false;
                }
                reload(first, last, base += 8);
                continue;
            }
            const auto lead = static_cast<unsigned>(std::countl_zero(differ));
            width = std::clamp(static_cast<unsigned>(std::bit_width(n)) - 1, kNarrowest, kWidest);
            if (lead + width > 64) {
                // The bits wanted run past the chunk: start it at the byte
                // where the keys first differ.
                reload(first, last, base += lead / 8);
                continue;
            }
            shift = 64 - lead - width;
            return true;
        }
    }

    // One radix pass on `width` bits `shift` from the chunk's low end. The
    // bucket counts are pushed on the count stack, which the caller pops.
    const std::uint32_t* scatter(Slot* first, Slot* last, unsigned shift, unsigned width) {
        const std::size_t n = static_cast<std::size_t>(last - first);
        const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
        const std::size_t buckets = std::size_t{1} << width;
        // Counts live on a stack of their own: groups nest as deep as keys go.
        const std::size_t mark = counts_.size();
        counts_.resize(mark + 2 * buckets);
        std::uint32_t* count = counts_.data() + mark;
        std::uint32_t* offset = count + buckets;
        std::fill(count, count + buckets, 0u);
        for (const Slot* s = first; s != last; ++s) ++count[(s->chunk >> shift) & mask];
        std::uint32_t sum = 0;
        for (std::size_t v = 0; v < buckets; ++v) {
            offset[v] = sum;
            sum += count[v];
        }
        buffer_.resize(std::max(buffer_.size(), n));
        Slot* out = buffer_.data();
        for (const Slot* s = first; s != last; ++s) out[offset[(s->chunk >> shift) & mask]++] = *s;
        std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n), first);
        return count;
    }

    void reload(Slot* first, Slot* last, std::size_t base) {
        for (Slot* s = first; s != last; ++s) s->chunk = chunkAt(s->index, base);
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
    std::vector<std::uint32_t>& counts_;
};

}  // namespace

std::vector<std::uint32_t> orderByKeys(const std::uint8_t* keys, const std::vector<KeySpan>& spans,
                                       const std::vector<std::string_view>& names) {
    // Kept between calls: no fresh pages for every listing. The helper's
    // are kept here too, for the helper thread is new every time.
    thread_local std::vector<Slot> slots, buffer, helperBuffer;
    thread_local std::vector<std::uint32_t> counts, helperCounts;
    slots.resize(spans.size());
    counts.clear();
    helperCounts.clear();
    KeySorter sorter(keys, spans, names, buffer, counts);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto index = static_cast<std::uint32_t>(i);
        slots[i] = {sorter.chunkAt(index, 0), index};
    }
    if (slots.size() >= kSortInTwoFrom) {
        KeySorter helper(keys, spans, names, helperBuffer, helperCounts);
        sorter.sortInTwo(slots.data(), slots.data() + slots.size(), helper);
    } else {
        sorter.sort(slots.data(), slots.data() + slots.size(), 0);
    }
    std::vector<std::uint32_t> order(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) order[i] = slots[i].index;
    return order;
}

}  // namespace bl
