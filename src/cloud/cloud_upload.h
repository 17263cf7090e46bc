#pragma once
// An upload of one device file into a folder of a cloud account, in the
// same interface generation as the listings:
//   Dropbox       PUT /1/chunked_upload in pieces (upload_id, offset), then
//                 POST /1/commit_chunked_upload/dropbox/PATH
//   Box           POST of a multipart body to the upload host's
//                 /api/2.0/files/content, the parent folder's id in it
//   Google Drive  POST /upload/drive/v2/files?uploadType=resumable, then PUT
//                 of the bytes to the session address (308 + Range: so far)
//   SkyDrive      PUT /v5.0/FOLDER_ID/files/NAME
//
// The bytes stream from the file: whatever its size, a few MiB of it are in
// memory at most. A dropped connection resumes from what the service says it
// holds where it can say (Dropbox's offset, Drive's Range); otherwise the
// upload starts again, kMaxTries tries in all. A name that the folder holds
// already is never overwritten: the upload takes the first free name of
// "name (2).ext", "name (3).ext", ... or the service's own rule where it has
// one. After the upload the remote copy is checked against the file (Box's
// sha1, Drive's md5Checksum, otherwise its size); a mismatch is an error and
// the copy is not reported.
//
// A refused token waits for the account's one refresh (token_refresh.h) and
// the running step is sent again once; the renewed tokens go into the
// target's account record and `saveTokens` is called. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/result.h"

namespace foundation {
class NSMutableURLRequest;
}

namespace bl {

struct UploadAnswer;

// Posted on the default centre with the upload as object: as bytes go out
// (at most a few times a second), and once at its end, whatever the end.
inline constexpr const char* BLCloudUploadDidChangeNotification = "BLCloudUploadDidChange";
inline constexpr const char* BLCloudUploadDidFinishNotification = "BLCloudUploadDidFinish";

// Where an upload goes.
struct BLUploadTarget {
    long service = -1;
    // The account record whose "token" authorises the requests and whose
    // "token"/"rtoken" a refresh renews.
    objc::Ref<foundation::NSDictionary> account;
    // Dropbox: the folder's path ("/Brimlet"); the others: its id.
    std::string folder;
    // What the folder is known to hold already, for the services that would
    // keep two files of one name side by side.
    std::vector<std::string> takenNames;
    // Called after a refresh stored renewed tokens in `account`.
    std::function<void()> saveTokens;
    // The caller tells of the end itself (a save of many files says it once
    // for all): no alert is shown for a failure, which error() still gives.
    bool quiet = false;
};

// The remote copy, once uploaded and checked.
struct BLUploadedItem {
    std::string name;  // the name it got (the free one)
    std::string id;    // Dropbox: its path; the others: its id
    std::uint64_t size = 0;
};

class BLCloudUpload : public objc::NSObject {
public:
    // Tries of one upload in all where the service cannot resume.
    static constexpr int kMaxTries = 3;

    using Ending = std::function<void(BLCloudUpload& upload)>;

    // Starts an upload of the device file at `devicePath` under `wantedName`.
    // Fails at once (nothing sent) when the file cannot be opened or the
    // target names no service or account. `ended` runs once, on the main
    // thread, after the end has been posted.
    static foundation::Result<objc::Ref<BLCloudUpload>> start(BLUploadTarget target, std::string devicePath,
                                                              std::string wantedName, Ending ended = {});

    // The user's cancel: stops what is on its way, asks the service to drop
    // what it received where it keeps a session (nothing partial stays in
    // the account's tree), and ends with no error.
    void cancel();

    const std::string& devicePath() const { return devicePath_; }
    const std::string& wantedName() const { return wantedName_; }
    const BLUploadTarget& target() const { return target_; }
    std::uint64_t sentLength() const { return sent_; }
    std::uint64_t totalLength() const { return total_; }
    // sent / total within 0...1 (1 for an empty file once ended).
    float progressFraction() const;
    // The first try and each resume or new start after a dropped
    // connection.
    int tries() const { return tries_; }

    bool hasEnded() const { return ended_; }
    bool wasCancelled() const { return cancelled_; }
    // Once ended: the item on success, else what failed (none when
    // cancelled).
    bool didSucceed() const { return ended_ && !cancelled_ && !error_; }
    const BLUploadedItem& item() const { return item_; }
    const objc::Ref<foundation::NSError>& error() const { return error_; }

    BLCloudUpload() = default;
    ~BLCloudUpload() override;

    struct Steps;  // the service's protocol, private to the implementation
    struct Run;    // the running state, private to the implementation

protected:
    BLUploadTarget target_;
    std::string devicePath_;
    std::string wantedName_;
    std::uint64_t sent_ = 0;
    std::uint64_t total_ = 0;
    int tries_ = 0;
    bool ended_ = false;
    bool cancelled_ = false;
    BLUploadedItem item_;
    objc::Ref<foundation::NSError> error_;

private:
    void digestSlice();
    void sentBytes(std::uint64_t sent);
    void sendStep(objc::Ref<foundation::NSMutableURLRequest> request, std::function<void(const UploadAnswer&)> done,
                  bool counted);
    void sendAside(objc::Ref<foundation::NSMutableURLRequest> request);
    void unexpected(const UploadAnswer& answer);
    void dropped(const UploadAnswer& answer);
    void check(BLUploadedItem item, const std::string& digest);
    void end(const objc::Ref<foundation::NSError>& error);
    // The alerts of a failure, unless the target is quiet.
    void tellHTTPError(long status, const std::string& text) const;
    void tellError(const objc::Ref<foundation::NSError>& error) const;

    std::string realPath_;
    std::unique_ptr<Run> run_;
};

// Every upload that has not ended, in the order they started.
std::vector<objc::Ref<BLCloudUpload>> runningUploads();

// The first of "name", "name (2).ext", "name (3).ext", ... that is not in
// `taken` (compared as the service compares names: ignoring case).
std::string freeUploadName(const std::string& wanted, const std::vector<std::string>& taken);

// The folder `name` at the top of the account, made when missing; the
// target of uploads into it (with the names it holds) or what failed.
// The same token handling as an upload.
void findOrMakeTopFolder(BLUploadTarget account, const std::string& name,
                         std::function<void(foundation::Result<BLUploadTarget>)> done);

// The shared link of an uploaded item, asked for as a folder list's swipe
// asks for one (the service's link address, method, body and key path).
void requestSharedLink(const BLUploadTarget& where, const BLUploadedItem& item,
                       std::function<void(foundation::Result<std::string>)> done);

}  // namespace bl
