/*
 * Wraps the read and write system calls in loops that retry interrupted calls and turn errors into
 * failures. readAll and the two write-all forms go on until the end or the last byte, while the
 * readSome forms return after one successful call, however short. readWholeFile opens a path, lets
 * readAll do the work and puts the path into the failure text.
 */
#include "foundation/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace foundation {

namespace {

Failure tooLarge(std::size_t maxBytes) {
    return {"cannot read", "larger than " + std::to_string(maxBytes) + " bytes", EFBIG};
}

}  // namespace

Result<std::string> readAll(int fd, std::size_t maxBytes) {
    // A regular file's size is known: one read into a buffer of that size
    // and a second that sees the end. Anything else grows as it comes.
    std::size_t room = 64 * 1024;
    struct stat st {};
    // The extra byte saves a second allocation and detects excess. A file of 10 bytes gets 11: one
    // read fills 10, the next returns 0. With a limit of 4 the room is 5, and the fifth byte
    // proves the file too large. A size of 0 keeps the default room.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        room = std::min(static_cast<std::size_t>(st.st_size), maxBytes) + 1;
    std::string out;
    std::size_t size = 0;
    for (;;) {
        // Keeps the space passed to read above zero; a read into no space returns 0 and would pass
        // for the end.
        if (size == out.size()) out.resize(std::max(room, out.size() * 2));
        const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure::fromErrno("cannot read", errno);
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
        // Exactly maxBytes is still accepted.
        if (size > maxBytes) return tooLarge(maxBytes);
    }
    out.resize(size);
    return out;
}

// A count below `size` is a success and does not mean the end; only 0 does, for a non-zero `size`.
Result<std::size_t> readSome(int fd, char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Failure::fromErrno("cannot read", errno);
    }
}

// Leaves the descriptor's own position where it was.
Result<std::size_t> readSomeAt(int fd, char* into, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, size, offset);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Failure::fromErrno("cannot read", errno);
    }
}

Result<void> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure::fromErrno("cannot write", errno);
        }
        // Going round again after a write of nothing could loop for ever.
        if (n == 0) return Failure::fromErrno("cannot write", EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure::fromErrno("cannot write", errno);
        }
        if (n == 0) return Failure::fromErrno("cannot write", EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // The offset moves with the bytes: if 4 of 10 bytes go out at 100, the other 6 follow at
        // 104.
        offset += static_cast<off_t>(n);
    }
    return {};
}

Result<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure::fromErrno("cannot read " + path, errno);
    auto bytes = readAll(fd, maxBytes);
    ::close(fd);
    if (!bytes) return bytes.error().withWhat("cannot read " + path);
    return bytes;
}

}  // namespace foundation
