// The binary property-list writer ("bplist00"). One pass flattens the value
// into an object table (strings and scalars uniqued, shared containers
// written once), a second encodes it; both are linear in the value's size.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/collections.h"
#include "foundation/plist.h"
#include "foundation/text_encoding.h"

namespace foundation {

namespace {

// Depth counts the containers around a value, starting at 0 for the top one, so 512 nested
// containers pass and one at depth 512 is refused. add() recurses once per level, so this also
// bounds its stack.
constexpr int kMaxDepth = 512;

// The kind is part of a scalar's identity: Int and BigUnsigned can carry the same 64 bits and
// still be different objects. False and True hold their value in the kind alone, with bits left at
// 0.
enum class Kind : uint8_t { False, True, Int, BigUnsigned, Real, Date, Data, String, Array, Dict };

// One object of the output. `bytes` is a view, not a copy, so the text or data it points into must
// stay alive and unchanged until encode() has run.
struct Entry {
    Kind kind;
    uint64_t bits = 0;       // integer value, or the bit pattern of a real or date
    std::string_view bytes;  // string or data contents
    uint32_t refStart = 0;   // containers: their references in Flattener::refs
    uint32_t refCount = 0;   // dictionaries: keys, then values
};

// A hash of a text, eight bytes at a time: the uniquing table hashes every
// text of the value once.
uint64_t hashText(std::string_view s) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    // The length seeds the hash because the last block is padded with zeros: without it, a text
    // ending in a NUL byte would hash like the same text without that byte.
    uint64_t h = s.size() * kMul;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (std::rotl(h, 5) ^ w) * kMul;
    }
    if (i < s.size()) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (std::rotl(h, 5) ^ w) * kMul;
    }
    // EntryIndex uses only the low 32 bits, so the high half is folded down before and after the
    // last multiplication.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// The kind goes into the top byte, which the multiplication leaves in the top bits; the shift by
// 29 brings them down into the low half that becomes the tag. Equal hashes are still settled by
// comparing kind and bits.
uint64_t hashScalar(Kind kind, uint64_t bits) {
    uint64_t h = (bits ^ (static_cast<uint64_t>(kind) << 56)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// The entries already in the table by their contents: open addressing over
// entry numbers, so that an entry costs no allocation of its own and the
// texts are compared where they lie in the value.
class EntryIndex {
public:
    // The entry equal by `same` under `hash`, or the one `make` adds.
    template <class Same, class Make>
    uint32_t findOrAdd(uint64_t hash, Same&& same, Make&& make) {
        // Keeps the table at most three quarters full, so the probe below is sure to meet a free
        // slot and end. With 1024 slots, the call made while 768 are used doubles the table, even
        // if it then finds an existing entry.
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        const auto tag = static_cast<uint32_t>(hash);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.entry == 0) {
                // `slot` is a reference into slots_, so `make` must not call back into this index:
                // a grow() there would leave the reference dangling.
                const uint32_t index = make();
                slot = {tag, index + 1};
                ++used_;
                return index;
            }
            // The tag spares most comparisons of unequal texts; `same` still decides, since
            // different contents can share 32 bits of hash.
            if (slot.tag == tag && same(slot.entry - 1)) return slot.entry - 1;
        }
    }

private:
    struct Slot {
        uint32_t tag = 0;    // the hash's low half
        uint32_t entry = 0;  // entry number + 1; 0 when free
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        // The size starts at 1024 and only doubles, so it stays a power of two and `hash & mask_`
        // is the hash modulo the size.
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        // A position takes only the hash's low bits, which the tag keeps.
        for (const Slot& s : old) {
            if (s.entry == 0) continue;
            // Entries are distinct already, so moving them needs only the next free slot and no
            // call to `same`.
            std::size_t i = s.tag & mask_;
            while (slots_[i].entry != 0) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

// Turns a value into numbered entries. A container takes its number before its children take
// theirs, but its references are filled in after them. Use one instance per value: after a failure
// the tables are left half filled, and `error` says why.
class Flattener {
public:
    // An entry's position here is its object number in the output, so entries are only appended,
    // never moved or removed.
    std::vector<Entry> entries;
    std::vector<uint32_t> refs;
    std::string error;

    // Sets `index` to the entry standing for `v`, adding what is missing, and returns false with
    // `error` set on failure; `index` is then not to be used. `depth` is the number of containers
    // around `v`.
    bool add(const objc::Value& v, uint32_t& index, int depth) {
        using U = std::uint64_t;
        const auto& s = v.storage();
        if (auto* b = std::get_if<bool>(&s)) return scalar(*b ? Kind::True : Kind::False, 0, index);
        if (auto* i = std::get_if<std::int64_t>(&s)) return scalar(Kind::Int, static_cast<U>(*i), index);
        if (auto* u = std::get_if<std::uint64_t>(&s)) {
            // An unsigned value that fits int64 is stored as Int, so an unsigned 5 and a signed 5
            // share one entry. 2^63 becomes BigUnsigned, which keeps it apart from INT64_MIN with
            // the same bits.
            bool big = *u > static_cast<U>(std::numeric_limits<std::int64_t>::max());
            return scalar(big ? Kind::BigUnsigned : Kind::Int, *u, index);
        }
        // Reals are compared by bit pattern, so 0.0 and -0.0 stay separate entries and a NaN
        // matches another with the same bits.
        if (auto* d = std::get_if<double>(&s)) return scalar(Kind::Real, std::bit_cast<U>(*d), index);
        if (auto* str = std::get_if<std::string>(&s)) return string(*str, index);
        objc::Object* obj = v.object();
        if (!obj)
            return fail(v.isNil() ? "nil cannot be stored in a property list"
                                  : "value kind cannot be stored in a property list");
        if (auto* date = dynamic_cast<NSDate*>(obj))
            return scalar(Kind::Date, std::bit_cast<U>(date->timeIntervalSinceReferenceDate()), index);
        if (auto* data = dynamic_cast<NSData*>(obj)) {
            // Data is not uniqued: each occurrence gets its own entry, even when the same object
            // is met twice.
            index = push({Kind::Data, 0, data->bytes(), 0, 0});
            return true;
        }
        auto* array = dynamic_cast<NSArray*>(obj);
        auto* dict = dynamic_cast<NSDictionary*>(obj);
        if (!array && !dict)
            return fail("object of class " + objc::className(obj) + " cannot be stored in a property list");
        // Only finished containers are listed here, so a container shared by two parents is
        // written once and both refer to its number. One still being walked is not found and goes
        // on to the open_ test.
        if (auto it = containers_.find(obj); it != containers_.end()) {
            index = it->second;
            return true;
        }
        if (depth >= kMaxDepth) return fail("value nested too deeply for a property list");
        // open_ holds the containers on the path from the top down to here. Meeting one again
        // means that it contains itself, and following it would not end.
        if (!open_.insert(obj).second) return fail("a container holds itself");
        index = push({array ? Kind::Array : Kind::Dict, 0, {}, 0, 0});
        // Children are collected apart because nested containers append their own references to
        // `refs` during the walk; written there directly, this container's run would not be
        // contiguous.
        std::vector<uint32_t> children;
        if (array) {
            // Entries keep views of the compact texts, so the store is held until the Flattener
            // goes, after encoding.
            if (auto store = array->keepStore()) kept_.push_back(std::move(store));
            bool ok = array->forEachElement([&](const objc::Value* item, const ArrayStore* store, std::size_t i) {
                uint32_t child;
                // An element arrives either as a value or, when `item` is null, as position `i` of
                // a compact store.
                if (!(item ? add(*item, child, depth + 1) : addFields(*store, i, child, depth + 1))) return false;
                children.push_back(child);
                return true;
            });
            if (!ok) return false;
        } else {
            if (auto pairs = dict->keepPairs()) keptPairs_.push_back(std::move(pairs));
            const std::size_t n = dict->count();
            // Keys fill the first half and values the second, as the format wants them: with two
            // pairs, the keys go to 0 and 1 and their values to 2 and 3.
            children.resize(n * 2);
            std::size_t k = 0;
            // Keys come sorted, so the output is stable.
            bool ok = dict->forEachPair([&](std::string_view key, const objc::Value* item, std::string_view value) {
                // More pairs than count() announced would write past `children`, so the walk
                // stops.
                if (k == n) return false;
                uint32_t child;
                if (!string(key, child)) return false;
                children[k] = child;
                if (!(item ? add(*item, child, depth + 1) : string(value, child))) return false;
                children[n + k] = child;
                ++k;
                return true;
            });
            // With k == n the walk was stopped by the extra pair, which has set no error yet. With
            // k below n a nested call failed, and its message is kept.
            if (!ok) return k == n ? fail("a dictionary changed while it was written") : false;
        }
        // The entry is reached by number, since adding the children may have reallocated `entries`
        // and a reference taken earlier would dangle.
        entries[index].refStart = static_cast<uint32_t>(refs.size());
        entries[index].refCount = static_cast<uint32_t>(children.size());
        refs.insert(refs.end(), children.begin(), children.end());
        open_.erase(obj);
        containers_.emplace(obj, index);
        return true;
    }

private:
    // An element held compactly, entered as the array it stands for would be.
    bool addFields(const ArrayStore& store, std::size_t i, uint32_t& index, int depth) {
        // The compact element counts as a nesting level like a real array, so how an array is
        // stored does not change this limit.
        if (depth >= kMaxDepth) return fail("value nested too deeply for a property list");
        PlainField fields[ArrayStore::kMaxFields];
        const std::size_t n = store.fields(i, fields);
        uint32_t children[ArrayStore::kMaxFields];
        index = push({Kind::Array, 0, {}, 0, 0});
        for (std::size_t k = 0; k < n; ++k) {
            const PlainField& f = fields[k];
            // string() and scalar() return true on every path, so their results need no check
            // here.
            switch (f.kind) {
                case PlainField::Kind::Text:
                    string(f.text, children[k]);
                    break;
                case PlainField::Kind::Integer:
                    scalar(Kind::Int, static_cast<uint64_t>(f.integer), children[k]);
                    break;
                case PlainField::Kind::Date:
                    scalar(Kind::Date, std::bit_cast<uint64_t>(f.date), children[k]);
                    break;
                case PlainField::Kind::Bool:
                    scalar(f.integer ? Kind::True : Kind::False, 0, children[k]);
                    break;
            }
        }
        entries[index].refStart = static_cast<uint32_t>(refs.size());
        entries[index].refCount = static_cast<uint32_t>(n);
        refs.insert(refs.end(), children, children + n);
        return true;
    }

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    uint32_t push(Entry e) {
        entries.push_back(e);
        return static_cast<uint32_t>(entries.size() - 1);
    }
    bool scalar(Kind kind, uint64_t bits, uint32_t& index) {
        index = uniques_.findOrAdd(
            hashScalar(kind, bits), [&](uint32_t e) { return entries[e].kind == kind && entries[e].bits == bits; },
            [&] {
                return push({kind, bits, {}, 0, 0});
            });
        return true;
    }
    // Dictionary keys and string values share these entries, so a text used as both is written
    // once.
    bool string(std::string_view s, uint32_t& index) {
        // Texts hash apart from scalars: their kind is folded in.
        index = uniques_.findOrAdd(
            hashText(s) ^ static_cast<uint64_t>(Kind::String),
            [&](uint32_t e) { return entries[e].kind == Kind::String && entries[e].bytes == s; },
            [&] {
                return push({Kind::String, 0, s, 0, 0});
            });
        return true;
    }

    EntryIndex uniques_;  // scalars and texts
    std::unordered_map<const objc::Object*, uint32_t> containers_;
    std::unordered_set<const objc::Object*> open_;
    std::vector<std::shared_ptr<const ArrayStore>> kept_;  // compact texts referred to by entries
    std::vector<std::shared_ptr<const TextPairs>> keptPairs_;
};

// A reference or offset cut to fit its field would point at another object.
void putBE(std::string& out, uint64_t v, int size) {
    // The size is tested first because shifting a 64-bit value by 64 is undefined. A one-byte
    // field accepts 255 and stops on 256.
    VERIFY(size == 8 || v >> (8 * size) == 0);
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The smallest of the widths 1, 2, 4 and 8 that holds `v`; a value needing three bytes takes four.
int bytesFor(uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFFu) return 4;
    return 8;
}

// Integers of 1, 2 and 4 bytes are unsigned, 8 bytes signed; unsigned values
// above INT64_MAX take 16 bytes.
void putInt(std::string& out, uint64_t v, bool bigUnsigned) {
    if (bigUnsigned) {
        // The sixteen bytes are a zero high half and then the value, so the top bit of `v` is not
        // read as a sign.
        out.push_back(static_cast<char>(0x14));
        putBE(out, 0, 8);
        putBE(out, v, 8);
        return;
    }
    // A negative number needs all 8 bytes, because shorter forms are read as unsigned: -1 cut to
    // one byte would come back as 255.
    int size = static_cast<int64_t>(v) < 0 ? 8 : bytesFor(v);
    // The marker's low bits hold the base-2 logarithm of the size: 300 takes two bytes and is
    // written as 11 01 2C.
    out.push_back(static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(size))));
    putBE(out, v, size);
}

// The low four bits hold counts up to 14; 15 there says that an integer object with the count
// follows. An ASCII text of 20 characters starts 5F 10 14. `type` must have its low four bits
// clear.
void putMarker(std::string& out, uint8_t type, std::size_t count) {
    if (count < 15) {
        out.push_back(static_cast<char>(type | count));
    } else {
        out.push_back(static_cast<char>(type | 0x0F));
        putInt(out, count, false);
    }
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// UTF-8 to UTF-16 code units; malformed sequences become U+FFFD.
std::vector<char16_t> toUTF16(std::string_view s) {
    std::vector<char16_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // nextCodePoint() moves `i` past what it read; the loop has no step of its own.
        char32_t cp = nextCodePoint(s, i);
        if (cp >= 0x10000) {
            // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // which gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void encode(std::string& out, const Entry& e, const std::vector<uint32_t>& refs, int refSize) {
    switch (e.kind) {
        case Kind::False:
            out.push_back(static_cast<char>(0x08));
            break;
        case Kind::True:
            out.push_back(static_cast<char>(0x09));
            break;
        case Kind::Int:
            putInt(out, e.bits, false);
            break;
        case Kind::BigUnsigned:
            putInt(out, e.bits, true);
            break;
        case Kind::Real:
            out.push_back(static_cast<char>(0x23));
            putBE(out, e.bits, 8);
            break;
        case Kind::Date:
            out.push_back(static_cast<char>(0x33));
            putBE(out, e.bits, 8);
            break;
        case Kind::Data:
            putMarker(out, 0x40, e.bytes.size());
            out.append(e.bytes);
            break;
        case Kind::String:
            if (isAscii(e.bytes)) {
                putMarker(out, 0x50, e.bytes.size());
                out.append(e.bytes);
            } else {
                auto units = toUTF16(e.bytes);
                // The count is in UTF-16 units, not characters or bytes, so a surrogate pair
                // counts as two.
                putMarker(out, 0x60, units.size());
                for (char16_t u : units) putBE(out, u, 2);
            }
            break;
        case Kind::Array:
        case Kind::Dict: {
            // A dictionary's marker counts pairs while refCount counts keys and values: three
            // pairs write D3 followed by six references.
            std::size_t count = e.kind == Kind::Array ? e.refCount : e.refCount / 2;
            putMarker(out, e.kind == Kind::Array ? 0xA0 : 0xD0, count);
            for (uint32_t k = 0; k < e.refCount; ++k) putBE(out, refs[e.refStart + k], refSize);
            break;
        }
    }
}

}  // namespace

Result<std::string> writeBinaryPropertyList(const objc::Value& value) {
    Flattener flat;
    uint32_t top = 0;
    // A successful add() leaves at least one entry, so `count - 1` below cannot wrap around.
    if (!flat.add(value, top, 0)) return Failure{flat.error};
    const std::size_t count = flat.entries.size();
    // References are sized for the largest object number, not the count: 256 entries still fit one
    // byte, 257 need two.
    const int refSize = bytesFor(count - 1) == 8 ? 8 : bytesFor(count - 1);

    std::string out = "bplist00";
    out.reserve(64 + count * 8);
    std::vector<uint64_t> offsets(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Offsets count from the start of the output, header included, so the first object lies at
        // 8.
        offsets[i] = out.size();
        encode(out, flat.entries[i], flat.refs, refSize);
    }
    const uint64_t tableOffset = out.size();
    // Objects are written in order, so the last offset is the largest and sets the width for the
    // whole table.
    const int offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
    for (uint64_t off : offsets) putBE(out, off, offsetSize);

    // Trailer: six unused bytes, the two sizes, object count, top object, table offset.
    out.append(6, '\0');
    // The trailer comes to 32 bytes and must be last: readers locate it from the end of the data
    // and find the offset table and top object through it.
    out.push_back(static_cast<char>(offsetSize));
    out.push_back(static_cast<char>(refSize));
    putBE(out, count, 8);
    putBE(out, top, 8);
    putBE(out, tableOffset, 8);
    return out;
}

}  // namespace foundation
