#include "cloud/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace bl {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

}  // namespace

void preferLargePages(const void* p, std::size_t n) {
    // Only blocks wholly inside the buffer: its neighbours in the heap are
    // not ours to change.
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (at + n) & ~(kLargePage - 1);
    if (p && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace bl
