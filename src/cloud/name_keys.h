#pragma once
// Sort keys for names built without the collator's own key routine: the
// collator is asked once for the weights of every character it maps one to
// one, and a name's key is then put together byte by byte. Keys compare
// exactly as the collator (secondary strength, numeric runs) compares the
// names; a name with a character outside the table has no such key.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct UCollator;

namespace bl {

class NameKeyTable {
public:
    // Below this code point characters may be weighed from the table.
    static constexpr char32_t kLimit = 0x800;

    explicit NameKeyTable(const UCollator* collator);

    // The ways to find the code points below kLimit that come after the
    // first one in a contraction or prefix context starting below kLimit:
    // a name holding one of them is left to the collator. The quick way
    // (a fraction of a millisecond for most languages) finds at least the
    // enumeration's; where it cannot vouch for that it enumerates.
    enum class Followers { Quick, Enumerated };
    // Indexed by code point; empty when the collator could not tell. `used`
    // gets the way that answered.
    static std::vector<bool> followers(const UCollator* collator, Followers way, Followers* used = nullptr);

    // False when the collator's settings reorder levels in a way that keys
    // of this shape cannot follow (French accents, case level, ...).
    bool usable() const { return usable_; }

    // The most bytes that append may write for a name of `size` bytes.
    static std::size_t maxKeySize(std::size_t size) { return size * 8 + 16; }

    // Writes the key of `name` at `out` (room for maxKeySize) and gives its
    // length, or -1 when a character of the name is not in the table.
    std::ptrdiff_t write(std::string_view name, std::uint8_t* out) const;

private:
    struct Weight {
        std::uint8_t primary[4];
        std::uint8_t secondary[3];
        std::uint8_t primaryLength = 0;
        std::uint8_t secondaryLength = 0;  // accent weights after the base's common one
        bool known = false;
        bool accented = false;    // has accent weights
        bool hasPrimary = false;  // a base character, not an accent alone
    };

    // Each character's primary bytes in its low four bytes (in key order
    // in memory), their count above them, then the flags below: one load
    // per character while keys are written.
    static constexpr std::uint64_t kKnown = 1ull << 40;
    static constexpr std::uint64_t kAccented = 1ull << 41;
    std::vector<Weight> table_;
    std::vector<std::uint64_t> packed_;
    // The one-byte primary of each ASCII character that has one and no
    // accent; zero for any other byte. Most names are runs of these, read
    // one byte per byte.
    std::uint8_t single_[256] = {};
    std::uint8_t numericLead_ = 0;
    bool usable_ = false;
};

}  // namespace bl
