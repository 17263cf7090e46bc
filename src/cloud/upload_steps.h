#pragma once
// One service's protocol of an upload, behind the engine (cloud_upload.cpp):
// what it sends first, how each answer moves it on, and what it does after
// a dropped connection. The engine sends with the account's token (refusals
// are dealt with before an answer gets here), counts the bytes, retries,
// checks the result and ends the upload. A new service adds a file with its
// Steps and a line in makeUploadSteps.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloud_upload.h"
#include "cloud/upload_sender.h"
#include "foundation/http/url_request.h"

namespace bl {

// What the remote copy must match besides its size.
struct UploadCheck {
    enum class Kind { Size, SHA1, MD5 };
    Kind kind = Kind::Size;
};

struct BLCloudUpload::Steps {
    explicit Steps(BLCloudUpload& upload) : upload_(upload) {}
    virtual ~Steps() = default;
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    // The digest the service gives of an uploaded file.
    virtual UploadCheck::Kind check() const { return UploadCheck::Kind::Size; }
    // Sends the first request; again after a drop that cannot be resumed.
    virtual void begin() = 0;
    // After a dropped connection: asks the service what it holds and goes
    // on from there. False when the service cannot say (the engine starts
    // again, up to kMaxTries tries).
    virtual bool resume() { return false; }
    // Whether resume() can ever go on from what the service holds.
    virtual bool resumable() const { return false; }
    // The user's cancel, after the running request was stopped: drops what
    // the service keeps of the upload.
    virtual void cancel() {}

protected:
    using Done = UploadSender::Done;
    // The request with the account's token; the bytes of a file body count
    // as sent from its range's offset.
    void send(objc::Ref<foundation::NSMutableURLRequest> request, Done done);
    // Sends and forgets (a session dropped on cancel).
    void sendAside(objc::Ref<foundation::NSMutableURLRequest> request);
    // The remote copy, with the digest it reported (hexadecimal; empty when
    // the check is of its size) and its size.
    void finished(BLUploadedItem item, std::string digest);
    // An answer that does not move the upload on: fails it, or retries it
    // after a drop.
    void unexpected(const UploadAnswer& answer);
    void failWith(const objc::Ref<foundation::NSError>& error);

    static objc::Ref<foundation::NSMutableURLRequest> request(const std::string& method, const std::string& url);

    std::uint64_t size() const { return upload_.total_; }
    // The file's real path, for request bodies.
    const std::string& realPath() const;
    const std::string& wantedName() const { return upload_.wantedName_; }
    const BLUploadTarget& target() const { return upload_.target_; }
    // The first free name among the target's taken names and those the
    // service refused so far.
    std::string freeName() const;
    void nameRefused(const std::string& name);

private:
    BLCloudUpload& upload_;
    std::vector<std::string> refusedNames_;
};

std::unique_ptr<BLCloudUpload::Steps> makeDropboxSteps(BLCloudUpload& upload);
std::unique_ptr<BLCloudUpload::Steps> makeBoxSteps(BLCloudUpload& upload);
std::unique_ptr<BLCloudUpload::Steps> makeGoogleDriveSteps(BLCloudUpload& upload);
std::unique_ptr<BLCloudUpload::Steps> makeSkyDriveSteps(BLCloudUpload& upload);

// The base URL of a host role as the service table uses it now.
std::string uploadHost(const char* role);
// The MIME type the services are told of a file, from its name's extension.
std::string uploadMimeType(const std::string& name);

}  // namespace bl
