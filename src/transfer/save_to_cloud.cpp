#include "transfer/save_to_cloud.h"

#include "cloud/cloud_words.h"
#include "foundation/main_thread.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "objc/runtime.h"
#include "transfer/save_attachments.h"
#include "transfer/unique_name.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

using objc::Ref;
using objc::Value;

Ref<BLCloudSave> BLCloudSave::start(std::vector<Value> attachments, Ref<BLFolderChoice> folder,
                                    std::function<void()> saveTokens) {
    foundation::assertMainThread("BLCloudSave start");
    auto run = objc::make<BLCloudSave>();
    run->folder_ = std::move(folder);
    run->saveTokens_ = std::move(saveTokens);
    run->keepAlive_ = run;
    // Forcing a download may wait for the host's fetch: off the main thread,
    // as the device save does it. The task owns its copy of the list.
    foundation::dispatchGlobalAsync([run, attachments = std::move(attachments)] {
        std::vector<File> files;
        files.reserve(attachments.size());
        for (const Value& attachment : attachments) {
            std::string path = attachmentHostFile(attachment);
            std::string name = path.empty() ? objc::send(attachment, "fileName").str()
                                            : foundation::lastPathComponent(path);
            files.push_back({std::move(path), safeFileName(name)});
        }
        foundation::dispatchMainAsync([run, files = std::move(files)]() mutable { run->begin(std::move(files)); });
    });
    return run;
}

void BLCloudSave::begin(std::vector<File> files) {
    files_ = std::move(files);
    taken_ = folder_->names();
    if (cancelled_) {
        finish();
        return;
    }
    Ref<BLCloudSave> self(this);
    sheet_ = BLUploadProgressSheet::create([self] {
        // The sheet has cancelled the upload it follows; its end stops the run.
        self->cancelled_ = true;
    });
    uploadNext();
}

void BLCloudSave::cancel() {
    if (ended_ || cancelled_) return;
    cancelled_ = true;
    if (running_) running_->cancel();
}

void BLCloudSave::uploadNext() {
    while (!cancelled_ && next_ < files_.size()) {
        const File& file = files_[next_++];
        BLUploadTarget target;
        target.service = folder_->service();
        target.account = folder_->account();
        target.folder = folder_->folder();
        target.takenNames = taken_;
        target.saveTokens = saveTokens_;
        // The one alert at the end tells of every failure.
        target.quiet = true;
        Ref<BLCloudSave> self(this);
        auto started = BLCloudUpload::start(std::move(target), file.path, file.name,
                                            [self](BLCloudUpload& upload) { self->uploadEnded(upload); });
        if (!started) {
            failed_.push_back({file.name, started.error().message()});
            continue;
        }
        running_ = started.value();
        // The upload may have ended already, within start.
        if (running_->hasEnded()) continue;
        sheet_->follow(running_, std::to_string(next_) + " of " + std::to_string(files_.size()));
        return;
    }
    finish();
}

void BLCloudSave::uploadEnded(BLCloudUpload& upload) {
    if (upload.didSucceed()) {
        saved_.push_back(upload.item());
        taken_.push_back(upload.item().name);
    } else if (upload.wasCancelled()) {
        cancelled_ = true;
    } else {
        const auto& error = upload.error();
        failed_.push_back({upload.wantedName(), error ? error->localizedDescription() : std::string()});
    }
    if (running_.get() != &upload) return;
    running_.reset();
    uploadNext();
}

void BLCloudSave::finish() {
    if (ended_) return;
    ended_ = true;
    // The sheet's cancel action holds this run: letting go of the sheet
    // breaks that circle.
    if (auto sheet = std::move(sheet_)) sheet->dismiss();
    uikit::UIAlertView::create(resultTitle(saved_.size(), files_.size()), resultMessage(failed_, cancelled_), Value(),
                               localizedWord(WordSource::UIKit, "OK"))
        ->show();
    keepAlive_.reset();
}

std::string BLCloudSave::resultTitle(std::size_t saved, std::size_t total) {
    return std::to_string(saved) + " of " + std::to_string(total) + (total == 1 ? " attachment" : " attachments") +
           " saved";
}

std::string BLCloudSave::resultMessage(const std::vector<Failed>& failed, bool cancelled) {
    std::string out;
    for (const Failed& f : failed) {
        if (!out.empty()) out += "\n";
        out += f.name + ": " + f.why;
    }
    if (cancelled) out += out.empty() ? "Cancelled." : "\nCancelled.";
    return out;
}

}  // namespace bl
