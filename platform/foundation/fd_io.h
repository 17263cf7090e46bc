#pragma once
// Reading a file descriptor to its end and writing all of a block to one:
// the loops that retry an interrupted call and carry on after a short one
// live here alone.
#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace foundation {

constexpr std::size_t kNoByteLimit = std::numeric_limits<std::size_t>::max();

// Everything `fd` still has to give. More than `maxBytes` fails with EFBIG
// ("larger than N bytes"); a read error with its errno. The failure's what
// is "cannot read": callers that know a name give it with withWhat.
Result<std::string> readAll(int fd, std::size_t maxBytes = kNoByteLimit);

// Every byte of `bytes`, at the descriptor's position or, with the second
// form, at `offset`. A write that moves nothing fails with EIO.
Result<void> writeAll(int fd, std::string_view bytes);
Result<void> writeAllAt(int fd, std::string_view bytes, off_t offset);

// One read of at most `size` bytes (at `offset` with the second form), an
// interrupted call retried: the count read, 0 at the end.
Result<std::size_t> readSome(int fd, char* into, std::size_t size);
Result<std::size_t> readSomeAt(int fd, char* into, std::size_t size, off_t offset);

// The whole file at `path` (a path of this machine): a failure reads
// "cannot read PATH: why".
Result<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = kNoByteLimit);

}  // namespace foundation
