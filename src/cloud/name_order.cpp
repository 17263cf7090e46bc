#include "cloud/name_order.h"

#include "cloud/key_sort.h"
#include "cloud/large_pages.h"
#include "cloud/name_keys.h"
#include "cloud/side_by_side.h"
#include "finder/lf_name_order.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace bl {

namespace {

struct CollatorDeleter {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorDeleter>;

// One collator per thread: a collator's sort-key calls keep internal state.
// Beside it, the table of its weights for building keys without it. Both
// follow the device's language, as the file browser's order does.
struct ThreadCollator {
    CollatorPtr collator;
    std::unique_ptr<NameKeyTable> table;  // made for the first folder large enough
    std::string locale;

    const NameKeyTable* tableFor(std::size_t names) {
        if (names < tableFrom) return nullptr;
        if (!table) table = std::make_unique<NameKeyTable>(collator.get());
        return table.get();
    }
    std::size_t tableFrom = kTableKeysFrom;
};

// Making the table costs about what the collator's own keys cost for 1,500
// names in the root order (0.3 ms), 3,000 under a short tailoring (Spanish,
// Swedish, Polish: their own contractions and tailored characters to ask
// for) and 15,000 under a long one (Chinese, Japanese: some 4 ms). Smaller
// folders go without it; it is made for the first folder large enough.
std::size_t tablePaysFrom(const UCollator* c) {
    constexpr int32_t kLongRules = 5000;
    int32_t rules = 0;
    if (c) ucol_getRules(c, &rules);
    return rules == 0 ? kCollatorKeysBelow : rules < kLongRules ? 2 * kCollatorKeysBelow : kTableKeysFrom;
}

ThreadCollator& threadCollator() {
    thread_local ThreadCollator t;
    std::string now = finder::nameOrderLocale();
    if (!t.collator || t.locale != now) {
        t.collator = CollatorPtr(finder::openNameCollator(now));
        t.tableFrom = tablePaysFrom(t.collator.get());
        t.table.reset();
        t.locale = std::move(now);
    }
    return t;
}

UCollator* collator() { return threadCollator().collator.get(); }

// A growing byte buffer that does not clear what it hands out.
class KeyBuffer {
public:
    std::uint8_t* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void setSize(std::size_t n) { size_ = n; }
    // Room for `more` bytes past the end.
    std::uint8_t* room(std::size_t more) {
        if (size_ + more > capacity_) {
            std::size_t grown = std::max(capacity_ * 2, size_ + more);
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
            preferLargePages(bigger.get(), grown);
            if (size_) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            capacity_ = grown;
        }
        return data_.get() + size_;
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

void toUTF16(std::string_view s, std::vector<UChar>& out) {
    out.resize(s.size() + 1);
    std::size_t i = 0;
    // Plain ASCII widens byte by byte; the converter takes over at the
    // first other byte.
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
        out[i] = static_cast<UChar>(s[i]);
        ++i;
    }
    if (i == s.size()) {
        out.resize(i);
        return;
    }
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data() + i, static_cast<int32_t>(out.size() - i), &len, s.data() + i,
                         static_cast<int32_t>(s.size() - i), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) len = 0;
    out.resize(i + static_cast<std::size_t>(len));
}

// The first byte of a key in a group: keys have no zero bytes.
std::uint8_t groupByte(std::uint8_t group) { return static_cast<std::uint8_t>(group + 1); }

// Appends the collator's sort key of s (without its final NUL) to keys.
void appendSortKey(UCollator* c, std::string_view s, std::vector<UChar>& buf, KeyBuffer& keys) {
    toUTF16(s, buf);
    std::size_t room = buf.size() * 4 + 32;
    while (true) {
        int32_t n = ucol_getSortKey(c, buf.data(), static_cast<int32_t>(buf.size()), keys.room(room),
                                    static_cast<int32_t>(room));
        if (n <= 0) return;
        if (static_cast<std::size_t>(n) <= room) {
            keys.setSize(keys.size() + static_cast<std::size_t>(n) - 1);
            return;
        }
        room = static_cast<std::size_t>(n);
    }
}

// Keys from the table for names [from, to), each after its group's byte,
// written from `at` on; false when one of them has a character that only
// the collator can weigh.
bool tableKeysOf(const NameKeyTable& table, const std::vector<std::string_view>& names,
                 std::span<const std::uint8_t> groups, std::size_t from, std::size_t to, std::uint8_t* base,
                 std::size_t at, std::vector<KeySpan>& spans) {
    const std::size_t lead = groups.empty() ? 0 : 1;
    for (std::size_t i = from; i < to; ++i) {
        if (lead) base[at] = groupByte(groups[i]);
        std::ptrdiff_t n = table.write(names[i], base + at + lead);
        if (n < 0) return false;
        spans[i] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(lead + static_cast<std::size_t>(n))};
        at += lead + static_cast<std::size_t>(n);
    }
    // The sort reads whole words: the last key's may reach past it. Each
    // name's room leaves space for this.
    std::memset(base + at, 0, 8);
    return true;
}

// From this many names on, the keys of the first half are written on a
// second thread while this one writes the second half.
constexpr std::size_t kKeysInTwoFrom = 16384;

// Keys from the table for every name, or false when one of them has a
// character that only the collator can weigh.
bool tableKeys(const NameKeyTable& table, const std::vector<std::string_view>& names,
               std::span<const std::uint8_t> groups, KeyBuffer& keys, std::vector<KeySpan>& spans) {
    if (!table.usable()) return false;
    const std::size_t lead = groups.empty() ? 0 : 1;
    const std::size_t n = names.size(), half = n >= kKeysInTwoFrom ? n / 2 : 0;
    std::size_t firstBound = 0, bound = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == half) firstBound = bound;
        bound += lead + NameKeyTable::maxKeySize(names[i].size());
    }
    if (bound > UINT32_MAX) return false;
    // With the word the sort reads past the last key, so that it needs no
    // second, larger block.
    std::uint8_t* base = keys.room(bound + 8);
    bool firstDone = true, secondDone = true;
    auto second = [&] { secondDone = tableKeysOf(table, names, groups, half, n, base, firstBound, spans); };
    if (half) sideBySide([&] { firstDone = tableKeysOf(table, names, groups, 0, half, base, 0, spans); }, second);
    else second();
    if (!firstDone || !secondDone) return false;
    keys.setSize(bound);
    return true;
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    if (UCollator* c = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return sign(a.compare(b));
}

std::vector<std::uint32_t> orderNames(const std::vector<std::string_view>& names,
                                      std::span<const std::uint8_t> groups) {
    const std::size_t n = names.size();
    if (n < 2) return std::vector<std::uint32_t>(n, 0);

    ThreadCollator& tc = threadCollator();
    UCollator* c = tc.collator.get();
    // Kept between calls: large listings reuse the pages of the last one.
    thread_local KeyBuffer keys;
    thread_local std::vector<UChar> buf;
    thread_local std::vector<KeySpan> spans;
    keys.clear();
    spans.resize(n);
    bool addressable = true;
    const NameKeyTable* table = tc.tableFor(n);
    if (!table || !tableKeys(*table, names, groups, keys, spans)) {
        keys.clear();
        for (std::size_t i = 0; i < n && addressable; ++i) {
            std::size_t start = keys.size();
            if (!groups.empty()) {
                *keys.room(1) = groupByte(groups[i]);
                keys.setSize(start + 1);
            }
            if (c) appendSortKey(c, names[i], buf, keys);
            addressable = keys.size() <= UINT32_MAX;
            spans[i] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(keys.size() - start)};
        }
    }
    if (!addressable) {  // beyond any listing; order by group and bytes alone
        std::vector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (!groups.empty() && groups[a] != groups[b]) return groups[a] < groups[b];
            int r = names[a].compare(names[b]);
            return r != 0 ? r < 0 : a < b;
        });
        return order;
    }
    std::memset(keys.room(8), 0, 8);  // the sort reads whole words
    return orderByKeys(keys.data(), spans, names);
}

}  // namespace bl
