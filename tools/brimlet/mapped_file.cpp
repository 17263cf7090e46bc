/*
 * Presents a file's content as one block of memory with readable room behind it. MappedFile::open
 * maps regular files that are not empty, and reads the content into a string when there is nothing
 * to map or mapping fails. A nonzero mapped_ tells the first case from the second, which the move
 * constructor and the destructor rely on. A successful mapping also sets the process's SIGBUS
 * handler, whose one message names the file mapped last.
 */
#include "brimlet/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "foundation/fd_io.h"

namespace brimlet {

using foundation::Failure;
using foundation::Result;

namespace {

// Written by the signal handler, so made before any page can be lost.
char lostPagesMessage[1024];
std::size_t lostPagesLength = 0;

// Calls only write and _exit, which may be used inside a signal handler; formatting text or
// running exit handlers may not.
void onLostPages(int) {
    (void)!::write(STDERR_FILENO, lostPagesMessage, lostPagesLength);
    ::_exit(2);
}

void reportLostPagesOf(const std::string& path, const std::string& who) {
    const std::string message = who + ": cannot read " + path + ": the file was cut short while it was read\n";
    // A longer message is cut to the buffer. No ending zero is needed, as the handler writes by
    // length.
    lostPagesLength = std::min(message.size(), sizeof lostPagesMessage);
    std::memcpy(lostPagesMessage, message.data(), lostPagesLength);
    struct sigaction action {};
    action.sa_handler = onLostPages;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      readable_(std::exchange(other.readable_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      read_(std::move(other.read_)) {
    // A short string keeps its characters inside the object, so after the move the old pointer
    // could still aim into `other`.
    if (!mapped_) data_ = read_.data();
}

MappedFile::~MappedFile() {
    if (mapped_) ::munmap(const_cast<char*>(data_), mapped_);
}

Result<MappedFile> MappedFile::open(const std::string& path, std::size_t padding, const std::string& who) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure::fromErrno("cannot read " + path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return Failure::fromErrno("cannot read " + path, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Failure::fromErrno("cannot read " + path, EISDIR);
    }
    MappedFile file;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Room for the file and its padding is taken first, zero-filled and
        // never written, and the file mapped over its start: the padding is
        // readable even where the file ends on a page's end.
        const auto size = static_cast<std::size_t>(st.st_size);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages: with pages of 4096, 5000 bytes and 64 of padding take 8192.
        const std::size_t length = (size + padding + page - 1) / page * page;
        void* room = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room != MAP_FAILED) {
            void* at = ::mmap(room, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0);
            if (at != MAP_FAILED) {
                ::close(fd);
                reportLostPagesOf(path, who);
                file.data_ = static_cast<const char*>(at);
                file.size_ = size;
                file.readable_ = length;
                file.mapped_ = length;
                return file;
            }
            ::munmap(room, length);
        }
    }
    ::close(fd);
    auto bytes = foundation::readWholeFile(path);
    if (!bytes) return Failure{"cannot read " + path};
    file.read_ = std::move(*bytes);
    file.read_.reserve(file.read_.size() + padding);
    // Taken after reserve, which may move the characters.
    file.data_ = file.read_.data();
    file.size_ = file.read_.size();
    file.readable_ = file.read_.capacity();
    return file;
}

}  // namespace brimlet
