#pragma once
// A file read in place: its pages mapped from the system's cache instead of
// copied, followed by zero bytes that a parser may read ahead into.
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace brimlet {

class MappedFile {
public:
    // Maps the whole file with `padding` readable bytes past its end. A
    // file that cannot be mapped (a pipe, a file of the kernel's whose size
    // is not known) is read into memory instead.
    // Pages of a mapped file that another program cuts short are lost and
    // reading them raises SIGBUS: the process then says on standard error
    // that `who` could not read the file and exits with status 2, as for
    // any other unreadable file, instead of dying by the signal.
    static foundation::Result<MappedFile> open(const std::string& path, std::size_t padding,
                                               const std::string& who = "brimlet");

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view text() const { return {data_, size_}; }
    // Bytes readable from data() on: the size and then the padding.
    std::size_t readable() const { return readable_; }

private:
    MappedFile() = default;

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t readable_ = 0;
    std::size_t mapped_ = 0;  // length of the mapping, 0 when read
    std::string read_;        // the text of a file that was read
};

}  // namespace brimlet
