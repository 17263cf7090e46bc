#pragma once
// Saving a received message's attachments into a folder of a cloud account,
// the one chosen in the browser's folder choice. The host's files are had
// as the device save has them (fetched first when not on the device, on the
// global queue), then uploaded one after another on the main thread under
// the upload progress sheet ("2 of 3"). Each goes under its own name unless
// the folder holds it already, counting what this run uploaded: then under
// the engine's free name. Nothing is overwritten. Cancel stops the running
// upload and the rest. One alert at the end says how many were saved, and
// for each failure the file's name and why.
#include <functional>
#include <string>
#include <vector>

#include "cloud/cloud_upload.h"
#include "cloud/folder_choice.h"
#include "cloud/upload_progress_sheet.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

class BLCloudSave : public objc::NSObject {
public:
    struct Failed {
        std::string name;
        std::string why;
    };

    // Starts the save; the run keeps itself alive until its alert is shown.
    // `saveTokens` stores the account's tokens after a refresh renewed them.
    static objc::Ref<BLCloudSave> start(std::vector<objc::Value> attachments, objc::Ref<BLFolderChoice> folder,
                                        std::function<void()> saveTokens);

    // The user's cancel: the running upload and those after it.
    void cancel();

    bool hasEnded() const { return ended_; }
    bool wasCancelled() const { return cancelled_; }
    std::size_t total() const { return files_.size(); }
    const std::vector<BLUploadedItem>& saved() const { return saved_; }
    const std::vector<Failed>& failed() const { return failed_; }
    BLUploadProgressSheet* sheet() const { return sheet_.get(); }

    // The end alert's title and message.
    static std::string resultTitle(std::size_t saved, std::size_t total);
    static std::string resultMessage(const std::vector<Failed>& failed, bool cancelled);

private:
    struct File {
        std::string path;  // the host's file, empty when it could not be had
        std::string name;
    };

    void begin(std::vector<File> files);
    void uploadNext();
    void uploadEnded(BLCloudUpload& upload);
    void finish();

    objc::Ref<BLFolderChoice> folder_;
    std::function<void()> saveTokens_;
    std::vector<File> files_;
    std::size_t next_ = 0;
    std::vector<std::string> taken_;
    std::vector<BLUploadedItem> saved_;
    std::vector<Failed> failed_;
    objc::Ref<BLCloudUpload> running_;
    objc::Ref<BLUploadProgressSheet> sheet_;
    // The alerts shown when the running upload began, and its sheet.
    objc::Ref<BLCloudSave> keepAlive_;
    bool cancelled_ = false;
    bool ended_ = false;
};

}  // namespace bl
