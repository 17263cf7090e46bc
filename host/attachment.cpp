/*
 * Writes a message attachment's bytes to its path in the host's store and hands them out in a file
 * wrapper. The constructor and fileWrapperForcingDownload both go through fetch, which turns the
 * device path into a real one before writing. onDevice_ decides whether a forced request has
 * anything to fetch.
 */
#include "host/attachment.h"

#include "foundation/device.h"
#include "host/device_paths.h"
#include "objc/class_builder.h"

namespace host {

MFAttachment::MFAttachment(std::string fileName, std::string mimeType, std::string bytes, std::string storePath,
                           bool onDevice)
    : MFDataAttachment(std::move(fileName), std::move(mimeType), std::move(bytes)),
      storePath_(std::move(storePath)),
      onDevice_(onDevice) {
    // The device's own copy; one that cannot be written shows as missing
    // where it is opened.
    if (onDevice_) (void)fetch();
}

foundation::Result<void> MFAttachment::fetch() {
    const std::string real = FOUNDATION_TRY(foundation::Device::realPath(storePath_));
    return writeFile(real, bytes());
}

objc::Ref<MFAttachmentFileWrapper> MFAttachment::fileWrapperForcingDownload(bool forceDownload) {
    auto wrapper = objc::make<MFAttachmentFileWrapper>(fileName(), bytes(), storePath_);
    // The path is set just when this call did the fetch. A failed fetch leaves onDevice_ false, so
    // the next forced request tries again, and the wrapper still carries the name and bytes.
    if (!onDevice_ && forceDownload) {
        onDevice_ = fetch().ok();
        if (onDevice_) wrapper->setPath(storePath_);
    }
    return wrapper;
}

void registerAttachmentClasses() {
    objc::ClassBuilder<MFAttachmentFileWrapper>("MFAttachmentFileWrapper", "NSObject")
        .method<&MFAttachmentFileWrapper::path>("path")
        .method<&MFAttachmentFileWrapper::setPath>("setPath:")
        .method<&MFAttachmentFileWrapper::preferredFilename>("preferredFilename")
        .method<&MFAttachmentFileWrapper::regularFileContents>("regularFileContents");
    objc::ClassBuilder<MFDataAttachment>("MFDataAttachment", "NSObject")
        .method<&MFDataAttachment::fileName>("fileName")
        .method<&MFDataAttachment::mimeType>("mimeType")
        .method<&MFDataAttachment::fetchLocalData>("fetchLocalData");
    // Names MFDataAttachment as its superclass, so that class is registered first and its methods
    // are not repeated here.
    objc::ClassBuilder<MFAttachment>("MFAttachment", "MFDataAttachment")
        .method<&MFAttachment::fileWrapperForcingDownload>("fileWrapperForcingDownload:");
}

}  // namespace host
