#pragma once
// Blocks that hold many small elements of the property-list value model as
// bytes, for containers that make objects of them only when asked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "objc/value.h"

namespace foundation {

using objc::Value;

// A field of an element held compactly: what a writer needs to put the
// element out without making it.
struct PlainField {
    enum class Kind : std::uint8_t { Text, Integer, Date, Bool };
    Kind kind = Kind::Text;
    std::string_view text;
    std::int64_t integer = 0;  // also the truth of a Bool
    double date = 0;           // seconds since 2001
};

// Elements kept in one block by a member of the array cluster: each element
// is an array of plain fields, made into objects only when asked for.
class ArrayStore {
public:
    static constexpr std::size_t kMaxFields = 8;
    virtual ~ArrayStore() = default;
    virtual std::size_t count() const = 0;
    // Element i made into a value of its own.
    virtual Value element(std::size_t i) const = 0;
    // Element i's fields, at most kMaxFields; gives how many.
    virtual std::size_t fields(std::size_t i, PlainField* out) const = 0;
};

// Entries of bytes one after another in one block, each found by where it
// starts: four bytes of bookkeeping an entry, whatever it holds.
class PackedEntries {
public:
    // What a builder expects, then, once built, no more than what it holds.
    void reserve(std::size_t entries, std::size_t bytes);
    void shrink();
    // Starts an entry whose bytes then go to bytes(); false once the block
    // is past what the offsets address.
    bool begin();
    std::string& bytes() { return bytes_; }

    std::size_t count() const { return starts_.size(); }
    std::size_t size() const { return bytes_.size(); }
    // Entry i, from its start to the next one's.
    std::string_view entry(std::size_t i) const {
        const std::size_t to = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[i], to - starts_[i]);
    }

private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_;
};

// Records of plain fields (texts, integers, dates, truths) in one block: a
// stored listing as a property-list reader finds it.
class PlainRecords final : public ArrayStore {
public:
    // Building: a record, then its fields; false past kMaxFields.
    bool beginRecord();
    bool add(const PlainField& f);
    void reserve(std::size_t records, std::size_t bytes) { block_.reserve(records, bytes); }
    // Drops what a reader must not leave half-built.
    void shrink() { block_.shrink(); }

    std::size_t count() const override { return block_.count(); }
    Value element(std::size_t i) const override;
    std::size_t fields(std::size_t i, PlainField* out) const override;

private:
    // A field is a tag byte (its kind, and a text's length or how many
    // bytes follow), then a text's bytes or the significant bytes of an
    // integer or a date: a stored listing's record takes some forty bytes.
    PackedEntries block_;
    std::size_t open_ = 0;  // fields of the record being built
};

// Texts under texts in one block, in the byte order of their keys: a large
// map of ids as a property-list reader finds it, at a fraction of what a
// map node per entry costs.
class TextPairs {
public:
    // Building: keys in strictly rising byte order; false for one out of
    // order or past what offsets can address.
    bool add(std::string_view key, std::string_view value);
    void reserve(std::size_t pairs, std::size_t bytes) { block_.reserve(pairs, bytes); }
    void shrink() { block_.shrink(); }

    std::size_t count() const { return block_.count(); }
    // Bytes of the block: the texts and a little over.
    std::size_t textSize() const { return block_.size(); }
    std::string_view key(std::size_t i) const;
    std::string_view value(std::size_t i) const;
    // The position of `key`, or count() when it is not there.
    std::size_t find(std::string_view key) const;

private:
    // A pair is its key's length, the key, then the value to the entry's end.
    PackedEntries block_;
};

}  // namespace foundation
