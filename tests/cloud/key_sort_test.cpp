#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cloud/key_sort.h"

namespace {

struct Input {
    std::string block;
    std::vector<bl::KeySpan> spans;
    std::vector<std::string> names;
};

// Keys over a small alphabet (so that many share long beginnings or begin
// one another) or over every non-zero byte, some far longer than the radix
// passes go, and names that often repeat (so that equal keys must fall
// back to names, then to positions).
Input makeInput(std::size_t count, unsigned seed, unsigned firstByte, unsigned byteValues) {
    std::mt19937 rng(seed);
    Input in;
    const std::string longStem(300, '\x07');
    for (std::size_t i = 0; i < count; ++i) {
        std::string key = rng() % 8 == 0 ? longStem : std::string();
        std::size_t length = rng() % 20;
        for (std::size_t k = 0; k < length; ++k) key += static_cast<char>(firstByte + rng() % byteValues);
        in.spans.push_back({static_cast<std::uint32_t>(in.block.size()), static_cast<std::uint32_t>(key.size())});
        in.block += key;
        in.names.push_back(std::string(1, static_cast<char>('a' + rng() % 3)));
    }
    in.block.append(8, '\xEE');  // the sort may read a word past the last key
    return in;
}

std::vector<std::uint32_t> expectedOrder(const Input& in) {
    std::vector<std::uint32_t> order(in.spans.size());
    std::iota(order.begin(), order.end(), 0u);
    auto key = [&](std::uint32_t i) {
        return std::string_view(in.block).substr(in.spans[i].start, in.spans[i].length);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (key(a) != key(b)) return key(a) < key(b);
        if (in.names[a] != in.names[b]) return in.names[a] < in.names[b];
        return a < b;
    });
    return order;
}

TEST(KeySort, OrdersByKeyThenNameThenPosition) {
    struct Alphabet {
        unsigned first, values;
    };
    for (Alphabet a : {Alphabet{2, 3}, Alphabet{1, 255}, Alphabet{0x80, 2}})
        for (std::size_t count : {0u, 1u, 2u, 40u, 300u, 20000u, 70000u}) {
            Input in = makeInput(count, static_cast<unsigned>(count), a.first, a.values);
            std::vector<std::string_view> names(in.names.begin(), in.names.end());
            auto order = bl::orderByKeys(reinterpret_cast<const std::uint8_t*>(in.block.data()), in.spans, names);
            EXPECT_EQ(order, expectedOrder(in)) << count << " keys from byte " << a.first;
        }
}

}  // namespace
