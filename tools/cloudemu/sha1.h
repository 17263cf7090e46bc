#pragma once
// SHA-1 of a file's bytes, as the content hash some services report (OpenSSL
// computes it), and a small stable hash for identifiers.
#include <cstdint>
#include <string>
#include <string_view>

namespace cloudemu {

std::string sha1Hex(std::string_view data);
// Empty when the file cannot be read.
std::string sha1OfFile(const std::string& path);

// 64-bit FNV-1a, for stable identifiers and version tags.
std::uint64_t fnv1a(std::string_view data, std::uint64_t seed = 0xcbf29ce484222325ULL);

}  // namespace cloudemu
