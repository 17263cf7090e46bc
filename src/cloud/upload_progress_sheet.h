#pragma once
// A modal sheet over the screen while uploads run: the file's name as its
// title, an optional caption ("2 of 3"), a progress bar and the bytes sent
// ("12.0 MB of 57.2 MB"), and Cancel; and, where the work may go on unseen,
// Hide, which takes the sheet away while the upload goes on, so that the
// screen beneath (a compose screen's Send) is the user's again.
//
// One sheet serves one upload or a sequence of them: `follow` shows the
// sheet the first time and switches it to each next upload. It redraws from
// BLCloudUploadDidChangeNotification of the upload it follows. Cancel
// cancels that upload and then calls `cancelled`, so that a sequence can
// stop (and cancel what it still runs); the sheet goes away then. The owner
// calls `dismiss` once its work has ended. Nothing here waits: the sheet is
// an alert on the main run loop. Whoever uses it keeps the sheet alive
// while it is shown (the alert holds its delegate weakly). Main thread only.
#include <functional>
#include <string>

#include "cloud/cloud_upload.h"
#include "objc/nsobject.h"

namespace uikit {
class UIAlertView;
class UIProgressView;
}  // namespace uikit

namespace bl {

class BLUploadProgressSheet : public objc::NSObject {
public:
    enum class Hiding { No, Offered };
    static objc::Ref<BLUploadProgressSheet> create(std::function<void()> cancelled = {}, Hiding hiding = Hiding::No);
    ~BLUploadProgressSheet() override;

    // Shows the sheet (the first time) and follows `upload` from now on.
    void follow(const objc::Ref<BLCloudUpload>& upload, const std::string& caption = "");
    // Takes the sheet off the screen; it is no longer told of the upload.
    void dismiss();

    bool isShown() const;
    const objc::Ref<BLCloudUpload>& upload() const { return upload_; }
    // What the sheet shows, for tests and scripts.
    std::string title() const;
    std::string message() const;
    double progress() const;

    // The bytes line: "12.0 MB of 57.2 MB", sizes as the file browser writes them.
    static std::string bytesText(std::uint64_t sent, std::uint64_t total);

    // Runtime selectors: the alert's delegate and the notification.
    void alertViewClickedButtonAtIndex(const objc::Value& alert, long index);
    void uploadDidChange(const objc::Value& notification);

private:
    void refresh();
    void stopObserving();

    std::function<void()> cancelled_;
    Hiding hiding_ = Hiding::No;
    objc::Ref<BLCloudUpload> upload_;
    std::string caption_;
    objc::Ref<uikit::UIAlertView> alert_;
    objc::Ref<uikit::UIProgressView> bar_;
};

}  // namespace bl
