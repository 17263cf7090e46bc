#pragma once
// How many cloud services the library knows: the size of every table indexed
// by a service, kept apart so small headers can size their arrays by it.

namespace bl {

inline constexpr int kServiceCount = 4;

}  // namespace bl
