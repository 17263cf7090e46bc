#pragma once
// Buffers of many megabytes that a listing fills once, from start to end:
// backed by 2 MB pages, they cost one page fault per 2 MB instead of one per
// 4 KB, and in a short-lived process those faults are most of the work.
#include <cstddef>

namespace bl {

// Asks that the whole 2 MB blocks within [p, p + n) be backed by large
// pages where the system allows it; a hint only, nothing changes for the
// caller. Buffers below a few megabytes are left alone.
void preferLargePages(const void* p, std::size_t n);

}  // namespace bl
