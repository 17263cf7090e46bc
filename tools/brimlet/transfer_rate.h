#pragma once
// The speed limit that `cloud speed` and `--cloud-speed` give the embedded
// cloud, as a person types it.
#include <cstdint>
#include <string_view>

#include "foundation/result.h"

namespace brimlet {

// Bytes per second from "1048576", "500k", "2M", "1.5G" (k, M and G are
// powers of 1024, as the file browser counts sizes; case does not matter),
// or 0 from "off", which lifts the limit. Refuses anything else, a rate
// below one byte per second, and one too large to count.
foundation::Result<std::uint64_t> parseTransferRate(std::string_view text);

}  // namespace brimlet
