/*
 * Wraps one file descriptor and checks that it is open, and opened for the access wanted, before
 * reading or writing. Closing sets it to -1, after which reads give empty data and writes and
 * syncs give false.
 */
#include "finder/lf_file_handle.h"

#include <unistd.h>

#include "foundation/fd_io.h"
#include "objc/class_builder.h"

namespace finder {

// The handle owns its descriptor, so code that borrows the number must not close it.
LFFileHandle::~LFFileHandle() { closeFile(); }

Ref<foundation::NSData> LFFileHandle::availableData() { return readDataToEndOfFile(); }

Ref<foundation::NSData> LFFileHandle::readDataToEndOfFile() {
    if (fd_ < 0 || !readable_) return foundation::NSData::create();
    auto bytes = foundation::readAll(fd_);
    if (!bytes) return nullptr;  // a read error is not the end of the file
    return foundation::NSData::create(std::move(*bytes));
}

bool LFFileHandle::writeData(Ref<foundation::NSData> data) {
    if (fd_ < 0 || !writable_) return false;
    // Null data on a writable handle is a write of nothing and succeeds.
    if (!data) return true;
    return foundation::writeAll(fd_, data->bytes()).ok();
}

bool LFFileHandle::synchronizeFile() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool LFFileHandle::closeFile() {
    if (fd_ < 0) return true;
    bool ok = ::close(fd_) == 0;
    // Cleared even when close fails, because the number may soon belong to another file; a second
    // close then returns true.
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
