#pragma once
// An open file of the file-access library. Releasing the last reference
// closes it.
#include "foundation/collections.h"

namespace finder {

using objc::Ref;

class LFFileHandle : public objc::NSObject {
public:
    LFFileHandle() = default;
    LFFileHandle(int fd, bool readable, bool writable) : fd_(fd), readable_(readable), writable_(writable) {}
    ~LFFileHandle() override;

    // The rest of the file from the current position: empty at its end or
    // when the handle cannot read, nil when reading fails.
    Ref<foundation::NSData> availableData();
    Ref<foundation::NSData> readDataToEndOfFile();
    // Writes every byte; NO when any could not be written.
    bool writeData(Ref<foundation::NSData> data);
    // Flushes what was written to the disk; NO when that fails.
    bool synchronizeFile();
    // NO when the file could not be closed cleanly (a late write error).
    bool closeFile();

    int fileDescriptor() const { return fd_; }

private:
    int fd_ = -1;
    bool readable_ = false;
    bool writable_ = false;
};

void registerFileHandleClass();

}  // namespace finder
