#pragma once
// A reply's contents array found without parsing the reply, and cut into
// runs of whole elements, so that a large reply is parsed a run at a time
// in buffers of one run's size, used again for the next, instead of in
// buffers as large as the reply.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace bl {

struct ContentsRuns {
    std::size_t open = 0;   // the array's "["
    std::size_t close = 0;  // its "]"
    // The commas between runs: run k holds the elements from past cut k-1
    // (or past open) to before cut k (or close).
    std::vector<std::size_t> cuts;
    std::size_t elements = 0;
};

// Where the array under `key` of the top-level object of `body` lies, cut
// after elements once a run reaches `runBytes`. None for any reply of
// another shape (not an object, the key missing, given twice or not a
// list, a top-level key with an escape, unbalanced, very deep), which is
// then read whole; the runs are only where valid JSON would have them, so
// that parsing each run, and the reply with the array left empty, checks
// all that parsing the whole reply would.
std::optional<ContentsRuns> contentsRuns(std::string_view body, std::string_view key, std::size_t runBytes);

}  // namespace bl
