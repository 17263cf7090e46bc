// Reading binary property lists ("bplist00") straight into the value model,
// without building a second tree first. Every offset, count and reference
// is checked against the file; anything unexpected makes the reader give up
// and leaves the file to the general reader.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "foundation/plist_binary_reader.h"
#include "foundation/text_encoding.h"

namespace foundation {

namespace {

constexpr int kMaxDepth = 512;
constexpr std::size_t kCompactRecords = 16;  // arrays shorter than this are read as plain ones
constexpr std::size_t kRecordBytes = 40;     // what a stored listing's record takes in its block

class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}

    bool open(uint64_t& top) {
        if (b_.size() < 8 + 32 || b_.substr(0, 8) != "bplist00") return false;
        const std::size_t t = b_.size() - 32;
        offsetSize_ = byte(t + 6);
        refSize_ = byte(t + 7);
        count_ = be(t + 8, 8);
        top = be(t + 16, 8);
        const uint64_t table = be(t + 24, 8);
        if (!validWidth(offsetSize_) || !validWidth(refSize_) || count_ == 0 || top >= count_) return false;
        if (table < 8 || table > t || (t - table) / offsetSize_ < count_) return false;
        table_ = static_cast<std::size_t>(table);
        end_ = table_;  // objects lie between the header and the offset table
        // A shared container is read once per reference; bound the total.
        budget_ = count_ * 8 + 4096;
        onPath_.assign(static_cast<std::size_t>(count_), false);
        return true;
    }

    bool read(uint64_t ref, objc::Value& out, int depth) {
        if (ref >= count_ || depth > kMaxDepth || budget_-- == 0) return false;
        const uint64_t off = be(table_ + static_cast<std::size_t>(ref) * offsetSize_, offsetSize_);
        if (off < 8 || off >= end_) return false;
        std::size_t p = static_cast<std::size_t>(off);
        const uint8_t marker = byte(p++);
        const uint8_t high = marker >> 4, low = marker & 0x0F;
        switch (high) {
            case 0x0:
                if (marker == 0x08 || marker == 0x09) {
                    out = objc::Value(marker == 0x09);
                    return true;
                }
                return false;  // null and fill have no place in the value model
            case 0x1:
                return integer(p, low, out);
            case 0x2: {
                if (low != 2 && low != 3) return false;
                std::size_t n = std::size_t{1} << low;
                if (!fits(p, n)) return false;
                uint64_t bits = be(p, n);
                double d = n == 8 ? std::bit_cast<double>(bits)
                                  : static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)));
                out = objc::Value(d);
                return true;
            }
            case 0x3:
                if (marker != 0x33 || !fits(p, 8)) return false;
                out = NSDate::create(std::bit_cast<double>(be(p, 8)));
                return true;
            case 0x4: {
                uint64_t n;
                if (!length(p, low, n) || !fits(p, n)) return false;
                out = NSData::create(std::string(b_.substr(p, static_cast<std::size_t>(n))));
                return true;
            }
            case 0x5: {
                uint64_t n;
                if (!length(p, low, n) || !fits(p, n)) return false;
                out = objc::Value(ascii(p, static_cast<std::size_t>(n)));
                return true;
            }
            case 0x6: {
                uint64_t n;
                if (!length(p, low, n) || n > (end_ - p) / 2) return false;
                out = objc::Value(utf16(p, static_cast<std::size_t>(n)));
                return true;
            }
            case 0x8: {
                std::size_t n = std::size_t{low} + 1;
                if (n > 8 || !fits(p, n)) return false;
                out = objc::Value(static_cast<unsigned long long>(be(p, n)));
                return true;
            }
            case 0xA:
            case 0xD: {
                uint64_t n;
                if (!length(p, low, n)) return false;
                const uint64_t refs = high == 0xD ? n * 2 : n;
                if (n > end_ || refs > (end_ - p) / refSize_) return false;
                if (onPath_[ref]) return false;  // a container that holds itself
                onPath_[ref] = true;
                bool ok = high == 0xA ? array(p, static_cast<std::size_t>(n), out, depth)
                                      : dictionary(p, static_cast<std::size_t>(n), out, depth);
                onPath_[ref] = false;
                return ok;
            }
            default:
                return false;
        }
    }

private:
    static bool validWidth(uint8_t w) { return w == 1 || w == 2 || w == 4 || w == 8; }
    uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(b_[i]); }
    bool fits(std::size_t p, uint64_t n) const { return p <= end_ && n <= end_ - p; }
    uint64_t be(std::size_t p, std::size_t n) const {
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | byte(p + i);
        return v;
    }

    bool integer(std::size_t p, uint8_t low, objc::Value& out) const {
        if (low > 4) return false;
        std::size_t n = std::size_t{1} << low;
        if (!fits(p, n)) return false;
        if (n == 16) {
            // Written for values above the signed range: the high half is
            // zero for those; a negative one repeats the sign.
            uint64_t hi = be(p, 8), lo = be(p + 8, 8);
            if (hi == 0) {
                out = lo > static_cast<uint64_t>(INT64_MAX) ? objc::Value(static_cast<unsigned long long>(lo))
                                                            : objc::Value(static_cast<long long>(lo));
                return true;
            }
            if (hi == UINT64_MAX && lo > static_cast<uint64_t>(INT64_MAX)) {
                out = objc::Value(static_cast<long long>(static_cast<int64_t>(lo)));
                return true;
            }
            return false;
        }
        uint64_t v = be(p, n);
        // One to four bytes are unsigned; eight are two's complement.
        out = objc::Value(static_cast<long long>(static_cast<int64_t>(v)));
        return true;
    }

    // The element count after a marker: in its low nibble, or an integer
    // object right after it when the nibble is 0xF.
    bool length(std::size_t& p, uint8_t low, uint64_t& n) const {
        if (low != 0x0F) {
            n = low;
            return true;
        }
        if (!fits(p, 1)) return false;
        uint8_t m = byte(p++);
        if ((m >> 4) != 0x1 || (m & 0x0F) > 3) return false;
        std::size_t w = std::size_t{1} << (m & 0x0F);
        if (!fits(p, w)) return false;
        n = be(p, w);
        p += w;
        return true;
    }

    // An ASCII text holding a byte past 0x7F is damaged: each such byte reads
    // as U+FFFD, as the writer would store it, so a second save changes nothing.
    std::string ascii(std::size_t p, std::size_t n) const {
        std::string_view raw = b_.substr(p, n);
        std::string s;
        s.reserve(n);
        for (unsigned char c : raw) {
            if (c < 0x80) s.push_back(static_cast<char>(c));
            else appendUTF8(s, char32_t{0xFFFD});
        }
        return s;
    }

    std::string utf16(std::size_t p, std::size_t units) const {
        std::string s;
        s.reserve(units);
        for (std::size_t i = 0; i < units; ++i) {
            char32_t u = static_cast<char32_t>(be(p + 2 * i, 2));
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
                char32_t v = static_cast<char32_t>(be(p + 2 * i + 2, 2));
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    appendUTF8(s, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    ++i;
                    continue;
                }
            }
            appendUTF8(s, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
        }
        return s;
    }

    bool array(std::size_t p, std::size_t n, objc::Value& out, int depth) {
        if (n >= kCompactRecords && records(p, n, out, depth)) return true;
        std::vector<objc::Value> items(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!read(be(p + i * refSize_, refSize_), items[i], depth + 1)) return false;
        out = NSArray::create(std::move(items));
        return true;
    }

    // A long array of short arrays of texts, integers, dates and truths (a
    // stored folder listing) is kept in one block; false, with nothing
    // changed, for anything else, which is then read as usual.
    bool records(std::size_t p, std::size_t n, objc::Value& out, int depth) {
        if (depth + 2 > kMaxDepth) return false;
        auto store = std::make_unique<PlainRecords>();
        store->reserve(n, n * kRecordBytes);
        uint64_t budget = budget_;
        std::string converted;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t q;
            uint8_t marker;
            if (!locate(be(p + i * refSize_, refSize_), budget, q, marker) || (marker >> 4) != 0xA) return false;
            uint64_t m;
            if (!length(q, marker & 0x0F, m) || m > ArrayStore::kMaxFields || m > (end_ - q) / refSize_) return false;
            if (!store->beginRecord()) return false;
            for (std::size_t k = 0; k < m; ++k) {
                std::size_t r;
                uint8_t fm;
                if (!locate(be(q + k * refSize_, refSize_), budget, r, fm)) return false;
                PlainField f;
                const uint8_t low = fm & 0x0F;
                uint64_t len;
                switch (fm >> 4) {
                    case 0x0:
                        if (fm != 0x08 && fm != 0x09) return false;
                        f.kind = PlainField::Kind::Bool;
                        f.integer = fm == 0x09;
                        break;
                    case 0x1:
                        if (low > 3 || !fits(r, std::size_t{1} << low)) return false;
                        f.kind = PlainField::Kind::Integer;
                        f.integer = static_cast<int64_t>(be(r, std::size_t{1} << low));
                        break;
                    case 0x3:
                        if (fm != 0x33 || !fits(r, 8)) return false;
                        f.kind = PlainField::Kind::Date;
                        f.date = std::bit_cast<double>(be(r, 8));
                        break;
                    case 0x5:
                        if (!length(r, low, len) || !fits(r, len)) return false;
                        converted = ascii(r, static_cast<std::size_t>(len));
                        f.text = converted;
                        break;
                    case 0x6:
                        if (!length(r, low, len) || len > (end_ - r) / 2) return false;
                        converted = utf16(r, static_cast<std::size_t>(len));
                        f.text = converted;
                        break;
                    default:
                        return false;
                }
                if (!store->add(f)) return false;
            }
        }
        budget_ = budget;
        store->shrink();
        out = NSArray::create(std::move(store));
        return true;
    }

    // Where object `ref` starts and its marker, counted against `budget`
    // as read() counts it.
    bool locate(uint64_t ref, uint64_t& budget, std::size_t& p, uint8_t& marker) const {
        if (ref >= count_ || budget-- == 0) return false;
        const uint64_t off = be(table_ + static_cast<std::size_t>(ref) * offsetSize_, offsetSize_);
        if (off < 8 || off >= end_) return false;
        p = static_cast<std::size_t>(off);
        marker = byte(p++);
        return true;
    }

    // A text object's contents, as read() would make it, into `s`.
    bool textAt(uint64_t ref, uint64_t& budget, std::string& s) {
        std::size_t p;
        uint8_t marker;
        if (!locate(ref, budget, p, marker)) return false;
        uint64_t len;
        if ((marker >> 4) == 0x5) {
            if (!length(p, marker & 0x0F, len) || !fits(p, len)) return false;
            s = ascii(p, static_cast<std::size_t>(len));
            return true;
        }
        if ((marker >> 4) == 0x6) {
            if (!length(p, marker & 0x0F, len) || len > (end_ - p) / 2) return false;
            s = utf16(p, static_cast<std::size_t>(len));
            return true;
        }
        return false;
    }

    // A large dictionary of texts under keys in rising order (a map of ids)
    // is kept in one block; false, with nothing changed, for anything else,
    // which is then read as usual.
    bool texts(std::size_t p, std::size_t n, objc::Value& out) {
        auto pairs = std::make_unique<TextPairs>();
        pairs->reserve(n, 0);
        uint64_t budget = budget_;
        std::string key, value;
        for (std::size_t i = 0; i < n; ++i) {
            if (!textAt(be(p + i * refSize_, refSize_), budget, key) ||
                !textAt(be(p + (n + i) * refSize_, refSize_), budget, value) || !pairs->add(key, value))
                return false;
        }
        budget_ = budget;
        pairs->shrink();
        out = NSDictionary::create(std::unique_ptr<const TextPairs>(std::move(pairs)));
        return true;
    }

    bool dictionary(std::size_t p, std::size_t n, objc::Value& out, int depth) {
        if (n >= kCompactRecords && texts(p, n, out)) return true;
        auto dict = NSDictionary::create();
        auto& map = dict->map();
        for (std::size_t i = 0; i < n; ++i) {
            objc::Value key, value;
            if (!read(be(p + i * refSize_, refSize_), key, depth + 1) || !key.isString()) return false;
            if (!read(be(p + (n + i) * refSize_, refSize_), value, depth + 1)) return false;
            std::string k = key.str();
            // Keys are usually written in order: each then lands at the end.
            if (map.empty() || std::prev(map.end())->first < k)
                map.emplace_hint(map.end(), std::move(k), std::move(value));
            else map.insert_or_assign(std::move(k), std::move(value));  // a later duplicate wins
        }
        out = std::move(dict);
        return true;
    }

    std::string_view b_;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, budget_ = 0;
    std::size_t table_ = 0, end_ = 0;
    std::vector<bool> onPath_;
};

}  // namespace

Result<objc::Value> readBinaryPropertyList(std::string_view bytes) {
    if (bytes.substr(0, 8) != "bplist00") return Failure{"not a binary property list"};
    Reader r(bytes);
    uint64_t top = 0;
    objc::Value v;
    if (!r.open(top) || !r.read(top, v, 0)) return Failure{"malformed binary property list"};
    return v;
}

}  // namespace foundation
