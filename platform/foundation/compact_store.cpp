#include "foundation/compact_store.h"

#include <bit>
#include <cstdint>

#include "foundation/collections.h"
#include "foundation/result.h"

namespace foundation {

namespace {

// Lengths of seven bits a byte, low first; a set top bit says more follow.
void putLength(std::string& out, std::size_t n) {
    // 300 goes out as 0xAC 0x02: its low seven bits, 0x2C, with the top bit set, then 300 >> 7 =
    // 2. Zero still takes one byte.
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

// Leaves p just past the length, where the text begins. The bytes at p must be a whole length as
// putLength writes it.
std::size_t takeLength(std::string_view in, std::size_t& p) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(in[p++]);
        n |= std::size_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) return n;
    }
}

// A field's tag: its kind in the top two bits, a small number below.
constexpr unsigned kLongText = 0x3F;  // the text's length follows the tag

std::uint8_t tag(PlainField::Kind kind, unsigned low) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(kind) << 6 | low);
}

}  // namespace

void PackedEntries::reserve(std::size_t entries, std::size_t bytes) {
    starts_.reserve(entries);
    bytes_.reserve(bytes);
}

void PackedEntries::shrink() {
    bytes_.shrink_to_fit();
    starts_.shrink_to_fit();
}

bool PackedEntries::begin() {
    // An offset has 32 bits, so what counts is where an entry starts; its own bytes may run past
    // that limit.
    if (bytes_.size() > UINT32_MAX) return false;
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    return true;
}

bool PlainRecords::beginRecord() {
    if (block_.begin()) {
        open_ = 0;
        return true;
    }
    open_ = kMaxFields;  // nothing more goes into the record before
    return false;
}

bool PlainRecords::add(const PlainField& f) {
    if (block_.count() == 0 || open_ >= kMaxFields) return false;
    ++open_;
    std::string& out = block_.bytes();
    switch (f.kind) {
        case PlainField::Kind::Text:
            if (f.text.size() < kLongText) {
                out.push_back(static_cast<char>(tag(f.kind, static_cast<unsigned>(f.text.size()))));
            } else {
                out.push_back(static_cast<char>(tag(f.kind, kLongText)));
                putLength(out, f.text.size());
            }
            out.append(f.text);
            break;
        case PlainField::Kind::Integer: {
            // Zigzag, so that small negative numbers take few bytes too; low byte first.
            const auto v = static_cast<std::uint64_t>(f.integer);
            std::uint64_t z = v << 1 ^ (f.integer < 0 ? ~std::uint64_t{0} : 0);
            const unsigned n = static_cast<unsigned>(64 - std::countl_zero(z) + 7) / 8;
            out.push_back(static_cast<char>(tag(f.kind, n)));
            for (unsigned k = 0; k < n; ++k, z >>= 8) out.push_back(static_cast<char>(z & 0xFF));
            break;
        }
        case PlainField::Kind::Date: {
            // High byte first, without the zero bytes at the low end that
            // whole seconds leave.
            const auto bits = std::bit_cast<std::uint64_t>(f.date);
            const unsigned n = bits ? 8 - static_cast<unsigned>(std::countr_zero(bits)) / 8 : 0;
            out.push_back(static_cast<char>(tag(f.kind, n)));
            for (unsigned k = 0; k < n; ++k) out.push_back(static_cast<char>(bits >> (56 - 8 * k) & 0xFF));
            break;
        }
        case PlainField::Kind::Bool:
            out.push_back(static_cast<char>(tag(f.kind, f.integer != 0)));
            break;
    }
    return true;
}

std::size_t PlainRecords::fields(std::size_t i, PlainField* out) const {
    const std::string_view e = block_.entry(i);
    std::size_t p = 0, n = 0;
    while (p < e.size()) {
        const auto t = static_cast<unsigned char>(e[p++]);
        const unsigned low = t & 0x3F;
        // `out` holds kMaxFields, all that add() lets a record take.
        VERIFY(n < kMaxFields);
        PlainField& f = out[n++];
        f.kind = static_cast<PlainField::Kind>(t >> 6);
        switch (f.kind) {
            case PlainField::Kind::Text: {
                const std::size_t len = low == kLongText ? takeLength(e, p) : low;
                f.text = e.substr(p, len);
                p += len;
                break;
            }
            case PlainField::Kind::Integer: {
                std::uint64_t z = 0;
                for (unsigned k = 0; k < low; ++k) z |= std::uint64_t{static_cast<unsigned char>(e[p++])} << (8 * k);
                f.integer = static_cast<std::int64_t>(z >> 1 ^ (~(z & 1) + 1));
                break;
            }
            case PlainField::Kind::Date: {
                std::uint64_t bits = 0;
                for (unsigned k = 0; k < low; ++k)
                    bits |= std::uint64_t{static_cast<unsigned char>(e[p++])} << (56 - 8 * k);
                f.date = std::bit_cast<double>(bits);
                break;
            }
            case PlainField::Kind::Bool:
                f.integer = low & 1;
                break;
        }
    }
    return n;
}

Value PlainRecords::element(std::size_t i) const {
    PlainField f[kMaxFields];
    const std::size_t n = fields(i, f);
    std::vector<Value> items;
    items.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        switch (f[k].kind) {
            case PlainField::Kind::Text:
                items.emplace_back(f[k].text);
                break;
            case PlainField::Kind::Integer:
                items.emplace_back(f[k].integer);
                break;
            case PlainField::Kind::Bool:
                items.emplace_back(f[k].integer != 0);
                break;
            case PlainField::Kind::Date:
                items.emplace_back(NSDate::create(f[k].date));
                break;
        }
    }
    return NSArray::create(std::move(items));
}

bool TextPairs::add(std::string_view key, std::string_view value) {
    // Equal keys are refused too, which find() relies on for a single match. Checking before
    // begin() leaves the block untouched on refusal.
    if (count() && !(this->key(count() - 1) < key)) return false;
    if (!block_.begin()) return false;
    std::string& out = block_.bytes();
    putLength(out, key.size());
    out.append(key).append(value);
    return true;
}

std::string_view TextPairs::key(std::size_t i) const {
    const std::string_view e = block_.entry(i);
    std::size_t p = 0;
    const std::size_t n = takeLength(e, p);
    return e.substr(p, n);
}

std::string_view TextPairs::value(std::size_t i) const {
    const std::string_view e = block_.entry(i);
    std::size_t p = 0;
    const std::size_t n = takeLength(e, p);
    return e.substr(p + n);
}

std::size_t TextPairs::find(std::string_view k) const {
    // Keys before lo are below k, and those from hi on are not. Among a, c, e, looking for c ends
    // at 1; looking for d ends at 2, where e differs, so the result is 3.
    std::size_t lo = 0, hi = count();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (key(mid) < k) lo = mid + 1;
        else hi = mid;
    }
    return lo < count() && key(lo) == k ? lo : count();
}

}  // namespace foundation
