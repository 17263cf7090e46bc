#pragma once
// The host's attachment objects. A received message's attachment gives its
// file through a file wrapper, fetching it first when asked to; an
// attachment made on the compose screen may give only a name and bytes.
#include <string>

#include "foundation/collections.h"
#include "foundation/result.h"

namespace host {

class MFAttachment;

// The wrapper of an attachment's file: the host's file path (which may not
// be filled in yet), the file's name and its bytes.
class MFAttachmentFileWrapper : public objc::NSObject {
public:
    MFAttachmentFileWrapper() = default;
    MFAttachmentFileWrapper(std::string name, std::string bytes, std::string storePath)
        : name_(std::move(name)), bytes_(std::move(bytes)), storePath_(std::move(storePath)) {}

    const std::string& path() const { return path_; }
    void setPath(const std::string& p) { path_ = p; }
    const std::string& preferredFilename() const { return name_; }
    objc::Ref<foundation::NSData> regularFileContents() const { return foundation::NSData::create(bytes_); }
    // Where the host keeps the file, known to the media viewer.
    const std::string& storePath() const { return storePath_; }

private:
    std::string name_;
    std::string bytes_;
    std::string storePath_;
    std::string path_;
};

// An attachment with a name and bytes only.
class MFDataAttachment : public objc::NSObject {
public:
    MFDataAttachment() = default;
    MFDataAttachment(std::string fileName, std::string mimeType, std::string bytes)
        : fileName_(std::move(fileName)), mimeType_(std::move(mimeType)), bytes_(std::move(bytes)) {}
    const std::string& fileName() const { return fileName_; }
    const std::string& mimeType() const { return mimeType_; }
    objc::Ref<foundation::NSData> fetchLocalData() const { return foundation::NSData::create(bytes_); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string fileName_;
    std::string mimeType_;
    std::string bytes_;
};

// An attachment of a message: its file lives in the host's store (device path
// `storePath`) once fetched.
class MFAttachment : public MFDataAttachment {
public:
    MFAttachment() = default;
    MFAttachment(std::string fileName, std::string mimeType, std::string bytes, std::string storePath, bool onDevice);

    // With `forceDownload` the host first fetches an attachment that is not
    // on the device yet; the wrapper then carries the file's path. An
    // attachment that was already there leaves the path for the media viewer
    // to tell.
    objc::Ref<MFAttachmentFileWrapper> fileWrapperForcingDownload(bool forceDownload);
    bool isOnDevice() const { return onDevice_; }
    const std::string& storePath() const { return storePath_; }

private:
    // Puts the attachment's bytes at its store path, saying why it could not.
    foundation::Result<void> fetch();
    std::string storePath_;
    bool onDevice_ = false;
};

void registerAttachmentClasses();

}  // namespace host
