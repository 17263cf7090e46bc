#pragma once
// SHA-1 of a file's bytes, as the content hash some services report.
#include <cstdint>
#include <string>
#include <string_view>

namespace cloudemu {

class Sha1 {
public:
    Sha1();
    void update(const void* data, std::size_t len);
    std::string hexDigest();  // finishes the hash

private:
    void block(const std::uint8_t* p);
    std::uint32_t h_[5];
    std::uint8_t buf_[64];
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
};

std::string sha1Hex(std::string_view data);
// Empty when the file cannot be read.
std::string sha1OfFile(const std::string& path);

// 64-bit FNV-1a, for stable identifiers and version tags.
std::uint64_t fnv1a(std::string_view data, std::uint64_t seed = 0xcbf29ce484222325ULL);

}  // namespace cloudemu
