#include "transfer/send_as_link.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cloud/cloud_upload.h"
#include "cloud/cloud_words.h"
#include "cloud/upload_progress_sheet.h"
#include "common/service_identity.h"
#include "finder/lf_finder_entry.h"
#include "foundation/device.h"
#include "foundation/plist.h"
#include "foundation/main_thread.h"
#include "objc/class_builder.h"
#include "objc/runtime.h"
#include "transfer/insert_attachments.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

namespace {

// Items between the account's button and their end, for a tool in the same
// process that waits for them (its own copy of this code counts none).
long& pendingLinks() {
    static long n = 0;
    return n;
}

class BLSendAsLink : public objc::NSObject {};

// Every running upload as a record: "upload" (the object), "name", "sent"
// and "total".
objc::Value uploadRecords(objc::Object*, objc::SEL, objc::Args) {
    std::vector<objc::Value> records;
    for (const auto& u : runningUploads())
        records.emplace_back(foundation::NSDictionary::create({{"upload", objc::Value(u)},
                                                               {"name", u->wantedName()},
                                                               {"sent", u->sentLength()},
                                                               {"total", u->totalLength()}}));
    return objc::Value(foundation::NSArray::create(std::move(records)));
}

// One item on its way from the device to a link in the body. The closures
// of the steps hold it; the progress sheet only reaches it weakly.
struct LinkJob {
    objc::WeakRef<objc::Object> compose;
    HeldItem item;
    std::function<void()> done;
    objc::Ref<BLUploadProgressSheet> sheet;
    bool cancelled = false;
    bool finished = false;

    // The file a photo's bytes were written to for the upload.
    std::string outgoing;

    void finish() {
        if (finished) return;
        finished = true;
        if (!outgoing.empty()) {
            if (auto real = foundation::Device::realPath(outgoing)) ::unlink(real->c_str());
        }
        --pendingLinks();
        if (sheet) sheet->dismiss();
        sheet = nullptr;
        if (auto run = std::move(done)) run();
    }
    // Says why, unless the engine has said so already in an alert of its own.
    void fail(const foundation::Failure& failure) {
        if (sheet) sheet->dismiss();
        if (!alertShownSinceStart())
            uikit::UIAlertView::create(item.name, failure.message(), objc::Value(),
                                       localizedWord(WordSource::UIKit, "Cancel"))
                ->show();
        finish();
    }
    bool alertShownSinceStart() const {
        for (const auto& a : uikit::UIAlertView::shownAlerts())
            if (std::find(alertsAtStart.begin(), alertsAtStart.end(), a) == alertsAtStart.end()) return true;
        return false;
    }
    std::vector<objc::Ref<uikit::UIAlertView>> alertsAtStart;
    void insert(const std::string& url) {
        auto composeController = compose.lock();
        if (!composeController) return;
        objc::Value bodyField = objc::send(composeController, "bodyField");
        if (bodyField.isNil() || item.range.isNil()) return;
        insertLinkNode(bodyField.object(), item.range.object(), url, linkCaption(item.name, item.size));
    }
};

// A photo's bytes as a file that an upload can stream: in a folder of the
// cache that no account's listing reaches, under a name of its own.
foundation::Result<std::string> writeOutgoing(const objc::Value& bytes) {
    auto* data = bytes.as<foundation::NSData>();
    if (!data) return foundation::Failure{"the picked item has no bytes"};
    static unsigned long made = 0;
    const std::string folder = std::string(BLAccountStore::kCacheDirectory) + "/%%outgoing";
    auto realFolder = FOUNDATION_TRY(foundation::Device::realPath(folder));
    std::error_code ec;
    std::filesystem::create_directories(realFolder, ec);
    if (ec) return foundation::Failure{"cannot make " + folder, ec.message(), ec.value()};
    const std::string name = std::to_string(::getpid()) + "-" + std::to_string(++made);
    FOUNDATION_TRY(foundation::writeFileAtomically(realFolder + "/" + name, data->bytes(), 0600));
    return folder + "/" + name;
}

void uploadEnded(const std::shared_ptr<LinkJob>& job, BLCloudUpload& upload) {
    if (job->cancelled || upload.wasCancelled()) return job->finish();
    if (!upload.didSucceed())
        return job->fail(foundation::Failure{upload.error() ? upload.error()->localizedDescription()
                                                            : std::string("the upload did not end well")});
    requestSharedLink(upload.target(), upload.item(), [job](foundation::Result<std::string> link) {
        if (job->cancelled) return job->finish();
        if (!link) return job->fail(link.error());
        job->insert(*link);
        job->finish();
    });
}

void startUpload(const std::shared_ptr<LinkJob>& job, BLUploadTarget folder) {
    auto upload = BLCloudUpload::start(std::move(folder), job->item.devicePath, job->item.name,
                                       [job](BLCloudUpload& u) { uploadEnded(job, u); });
    if (!upload) return job->fail(upload.error());
    if ((*upload)->hasEnded()) return;
    std::weak_ptr<LinkJob> weak = job;
    job->sheet = BLUploadProgressSheet::create(
        [weak] {
            // The sheet has cancelled the upload; its end finishes the job.
            if (auto j = weak.lock()) {
                j->cancelled = true;
                j->sheet = nullptr;
            }
        },
        BLUploadProgressSheet::Hiding::Offered);
    job->sheet->follow(*upload);
}

}  // namespace

void registerSendAsLinkClass() {
    static const bool done = [] {
        objc::ClassBuilder<BLSendAsLink>("BLSendAsLink", "NSObject")
            .classMethod("pendingLinks",
                         [](objc::Object*, objc::SEL, objc::Args) {
                             return objc::Value(static_cast<std::int64_t>(pendingLinks()));
                         })
            .classMethod("runningUploads", uploadRecords);
        return true;
    }();
    (void)done;
}

std::string linkCaption(const std::string& name, std::uint64_t size) {
    return " " + name + " (" + finder::formatFileSize(size) + ")";
}

LinkAccounts loadLinkAccounts() {
    LinkAccounts out;
    out.store = std::make_shared<BLAccountStore>();
    out.store->loadConfig();
    for (long s = 0; s < kServiceCount; ++s) {
        objc::Ref<foundation::NSArray> list = out.store->accounts(s);
        if (!list) continue;
        for (std::size_t i = 0; i < list->count(); ++i) {
            objc::Value v = list->objectAtIndex(i);
            auto* record = v.as<foundation::NSDictionary>();
            if (!record || !record->objectForKey("token").isString() || record->objectForKey("token").str().empty())
                continue;
            std::string who;
            for (const char* key : {"uname", "user"})
                if (who.empty() && record->objectForKey(key).isString()) who = record->objectForKey(key).str();
            out.accounts.push_back(
                {s, objc::Ref<foundation::NSDictionary>(record), std::string(kServices[s].displayName) + ": " + who});
        }
    }
    return out;
}

void sendAsLink(objc::Object* composeController, const HeldItem& item, const LinkAccounts& from,
                const LinkAccount& account, std::function<void()> done) {
    foundation::assertMainThread("sendAsLink");
    registerSendAsLinkClass();
    auto job = std::make_shared<LinkJob>();
    ++pendingLinks();
    job->compose = composeController;
    job->item = item;
    job->done = std::move(done);
    job->alertsAtStart = uikit::UIAlertView::shownAlerts();
    BLUploadTarget target;
    target.service = account.service;
    target.account = account.record;
    std::shared_ptr<BLAccountStore> store = from.store;
    target.saveTokens = [store] { store->saveConfig(); };
    if (job->item.devicePath.empty()) {
        auto written = writeOutgoing(job->item.bytes);
        if (!written) return job->fail(written.error());
        job->item.devicePath = job->outgoing = *written;
    }
    findOrMakeTopFolder(std::move(target), kLinkFolderName, [job](foundation::Result<BLUploadTarget> folder) {
        if (!folder) return job->fail(folder.error());
        startUpload(job, std::move(*folder));
    });
}

}  // namespace bl
