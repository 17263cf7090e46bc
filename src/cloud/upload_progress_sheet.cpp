/*
 * Shows the progress of one upload in an alert with a bar, and lets the user cancel it or, if
 * offered, hide it. follow() ties the sheet to an upload and builds the alert when there is none;
 * the upload's change notifications then lead to refresh(), which reads the lengths again and sets
 * the texts and the bar. A tap, dismiss() or the destructor ends the display, and the alert's
 * delegate is cleared first in all three. follow() and dismiss() must run on the main thread.
 */
#include "cloud/upload_progress_sheet.h"

#include <algorithm>

#include "cloud/cloud_words.h"
#include "finder/lf_finder_entry.h"
#include "foundation/main_thread.h"
#include "foundation/notification_center.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controls/ui_control.h"

namespace bl {

namespace {

constexpr double kBarHeight = 9;

// The alert with the bar in the blank first line of its message, placed by
// the layout the alert draws, so that it stays there when the screen turns.
class BLUploadProgressAlert : public uikit::UIAlertView {
public:
    // Weak, so that layoutSubviews() can tell when the bar is gone and leave the layout alone.
    objc::WeakRef<uikit::UIProgressView> bar;

    void layoutSubviews() override {
        auto b = bar.lock();
        if (!b) return;
        const uikit::AlertLayout l = uikit::layoutAlert(content(), bounds());
        const std::string& m = message();
        // One more line than there are line breaks; the message's height is shared equally among
        // them to get the height of one.
        const double lines = 1.0 + static_cast<double>(std::count(m.begin(), m.end(), '\n'));
        const double line = l.message.size.height / lines;
        // The caption, when there is one, takes the first line.
        const double top = l.message.origin.y + (caption ? line : 0) + (line - kBarHeight) / 2;
        b->setFrame({{l.message.origin.x, top}, {l.message.size.width, kBarHeight}});
    }
    bool caption = false;
};

void registerOnce() {
    // A function's static is initialised once, so later calls of create() do not register the
    // class again.
    static const bool done = [] {
        using S = BLUploadProgressSheet;
        objc::ClassBuilder<S>("BLUploadProgressSheet", "NSObject")
            .method<&S::alertViewClickedButtonAtIndex>("alertView:clickedButtonAtIndex:")
            .method<&S::uploadDidChange>("uploadDidChange:");
        return true;
    }();
    (void)done;
}

}  // namespace

objc::Ref<BLUploadProgressSheet> BLUploadProgressSheet::create(std::function<void()> cancelled, Hiding hiding) {
    registerOnce();
    auto sheet = objc::make<BLUploadProgressSheet>();
    sheet->cancelled_ = std::move(cancelled);
    sheet->hiding_ = hiding;
    return sheet;
}

BLUploadProgressSheet::~BLUploadProgressSheet() {
    if (alert_) {
        // Without this the alert could call back a sheet that is being destroyed.
        alert_->setDelegate(objc::Value());
        alert_->dismissWithClickedButtonIndexAnimated(alert_->cancelButtonIndex(), false);
    }
}

std::string BLUploadProgressSheet::bytesText(std::uint64_t sent, std::uint64_t total) {
    return finder::formatFileSize(std::min(sent, total)) + " of " + finder::formatFileSize(total);
}

void BLUploadProgressSheet::follow(const objc::Ref<BLCloudUpload>& upload, const std::string& caption) {
    foundation::assertMainThread("BLUploadProgressSheet::follow");
    // This must come before upload_ is set, since it clears upload_. It also drops the old
    // observer, so a second follow() does not leave two.
    stopObserving();
    upload_ = upload;
    caption_ = caption;
    if (upload_)
        foundation::NSNotificationCenter::defaultCenter()->addObserverSelectorNameObject(
            this, objc::sel_registerName("uploadDidChange:"), BLCloudUploadDidChangeNotification, upload_.get());
    // An alert already up is kept and just shows the new upload. After a tap or dismiss() a new
    // one is built.
    if (!alert_) {
        auto alert = objc::make<BLUploadProgressAlert>();
        alert->setDelegate(objc::Value(static_cast<objc::Object*>(this)));
        alert->setCancelButtonIndex(alert->addButtonWithTitle(localizedWord(WordSource::UIKit, "Cancel")));
        if (hiding_ == Hiding::Offered) alert->addButtonWithTitle(localizedWord(WordSource::UIKit, "Hide"));
        bar_ = uikit::UIProgressView::create(uikit::UIProgressViewStyleDefault);
        alert->bar = bar_;
        alert->addSubview(bar_);
        alert_ = alert;
        // The texts are set before show(), so the alert does not appear empty.
        refresh();
        alert_->show();
    }
    refresh();
}

void BLUploadProgressSheet::dismiss() {
    foundation::assertMainThread("BLUploadProgressSheet::dismiss");
    stopObserving();
    if (!alert_) return;
    // The local reference keeps the alert alive through its dismissal.
    objc::Ref<uikit::UIAlertView> alert = std::move(alert_);
    alert->setDelegate(objc::Value());
    alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), true);
}

bool BLUploadProgressSheet::isShown() const { return alert_ && alert_->isVisible(); }

std::string BLUploadProgressSheet::title() const { return alert_ ? alert_->title() : std::string(); }

std::string BLUploadProgressSheet::message() const { return alert_ ? alert_->message() : std::string(); }

double BLUploadProgressSheet::progress() const { return bar_ ? bar_->progress() : 0; }

void BLUploadProgressSheet::alertViewClickedButtonAtIndex(const objc::Value&, long index) {
    if (!alert_) return;
    // Cancelling or the handler may release the last outside reference to the sheet, so it holds
    // itself until this method ends.
    objc::Ref<BLUploadProgressSheet> keep(this);
    // The alert goes away by itself after this tap.
    alert_->setDelegate(objc::Value());
    const bool cancel = index == alert_->cancelButtonIndex();
    alert_ = nullptr;
    // Copied out first, because stopObserving() clears upload_.
    objc::Ref<BLCloudUpload> upload = upload_;
    stopObserving();
    // Hidden: the upload goes on, and its owner still hears of its end.
    if (!cancel) return;
    // The upload is cancelled before the handler runs. One that has already ended is left alone,
    // but the handler still runs.
    if (upload && !upload->hasEnded()) upload->cancel();
    if (auto run = std::move(cancelled_)) run();
}

void BLUploadProgressSheet::uploadDidChange(const objc::Value&) { refresh(); }

void BLUploadProgressSheet::refresh() {
    if (!alert_) return;
    // The cast relies on follow() putting a BLUploadProgressAlert into alert_.
    auto* alert = static_cast<BLUploadProgressAlert*>(alert_.get());
    const std::uint64_t sent = upload_ ? upload_->sentLength() : 0;
    const std::uint64_t total = upload_ ? upload_->totalLength() : 0;
    alert->setTitle(upload_ ? upload_->wantedName() : std::string());
    // A blank line holds the bar.
    alert->caption = !caption_.empty();
    alert->setMessage((caption_.empty() ? "" : caption_ + "\n") + "\n" + bytesText(sent, total));
    // A total of 0, as with no upload or an empty file, gives 0 and not a division by zero; 3 MB
    // of 12 MB gives 0.25.
    bar_->setProgress(total ? static_cast<double>(std::min(sent, total)) / static_cast<double>(total) : 0);
    // The bar's place is worked out in layoutSubviews(), and layoutIfNeeded() acts only on a view
    // marked first.
    alert->setNeedsLayout();
    alert->layoutIfNeeded();
    alert->setNeedsDisplay();
}

void BLUploadProgressSheet::stopObserving() {
    foundation::NSNotificationCenter::defaultCenter()->removeObserver(this);
    upload_ = nullptr;
}

}  // namespace bl
