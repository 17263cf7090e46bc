/*
 * Reads, writes, syncs and closes one file descriptor that the object owns. The access flags given
 * at construction are checked before reading and writing, and a descriptor of -1 marks a closed
 * handle. The destructor goes through closeFile too, so a file closed explicitly is not closed
 * twice.
 */
#include "finder/lf_file_handle.h"

#include <unistd.h>

#include <cerrno>

#include "objc/class_builder.h"

namespace finder {

LFFileHandle::~LFFileHandle() { closeFile(); }

Ref<foundation::NSData> LFFileHandle::availableData() { return readDataToEndOfFile(); }

Ref<foundation::NSData> LFFileHandle::readDataToEndOfFile() {
    auto data = foundation::NSData::create();
    if (fd_ < 0 || !readable_) return data;
    std::string& bytes = data->bytes();
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return nullptr;  // a read error is not the end of the file
        }
    }
    return data;
}

bool LFFileHandle::writeData(Ref<foundation::NSData> data) {
    if (fd_ < 0 || !writable_) return false;
    if (!data) return true;
    const char* p = data->bytes().data();
    std::size_t left = data->length();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part: of 100 bytes, 60 taken leaves 40 for the next round.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool LFFileHandle::synchronizeFile() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool LFFileHandle::closeFile() {
    if (fd_ < 0) return true;
    bool ok = ::close(fd_) == 0;
    // Cleared even when close fails, because Linux has released the descriptor by then; closing
    // the number again could hit a file opened since.
    fd_ = -1;
    return ok;
}

void registerFileHandleClass() {
    objc::ClassBuilder<LFFileHandle>("LFFileHandle", "NSObject")
        .method<&LFFileHandle::availableData>("availableData")
        .method<&LFFileHandle::readDataToEndOfFile>("readDataToEndOfFile")
        .method<&LFFileHandle::writeData>("writeData:")
        .method<&LFFileHandle::synchronizeFile>("synchronizeFile")
        .method<&LFFileHandle::closeFile>("closeFile")
        .method<&LFFileHandle::fileDescriptor>("fileDescriptor");
}

}  // namespace finder
