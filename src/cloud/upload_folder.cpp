// The folder at the top of an account that uploads go into, found by a
// listing of the root as the folder list reads it, or made; and the shared
// link of an uploaded item.
#include <memory>

#include "cloud/cloud_upload.h"
#include "cloud/http_error.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "cloud/shared_link.h"
#include "cloud/upload_sender.h"
#include "cloud/upload_steps.h"
#include "cloud/url_text.h"
#include "foundation/json.h"
#include "foundation/main_thread.h"

namespace bl {

using foundation::Failure;
using foundation::NSArray;
using foundation::NSDictionary;
using foundation::NSMutableURLRequest;
using foundation::Result;
using objc::Ref;
using objc::Value;

namespace {

constexpr const char* kDriveFolderType = "application/vnd.google-apps.folder";

// Ends a request that did not give what it should, with the alert.
Failure failed(const UploadAnswer& a) {
    // The alert is left out only for an answer both refused and already reported. An error with
    // status 0 is shown by its own description, since there is no HTTP status to explain;
    // otherwise the body is shown.
    if (!a.refused || !a.reported)
        showHTTPError(a.status, a.error && !a.status ? a.error->localizedDescription() : a.body);
    return Failure{"HTTP " + std::to_string(a.status), a.error ? a.error->localizedDescription() : a.body};
}

Ref<NSMutableURLRequest> jsonRequest(const std::string& url, const Ref<NSDictionary>& body) {
    auto r = NSMutableURLRequest::requestWithURL(Value(url));
    r->setHTTPMethod("POST");
    r->setValueForHTTPHeaderField("application/json", "Content-Type");
    r->setHTTPBodyBytes(foundation::toJSON(Value(body)));
    return r;
}

// The request that makes a folder at the top, in the service's terms.
Ref<NSMutableURLRequest> newFolderRequest(long svc, const std::string& name) {
    auto body = NSDictionary::create();
    switch (static_cast<ServiceIndex>(svc)) {
        // Dropbox takes a form with the full path, not JSON with a parent, so this case builds its
        // own request and leaves body unused.
        case kDropbox: {
            auto r = NSMutableURLRequest::requestWithURL(Value(uploadHost("dropbox.api") + "/1/fileops/create_folder"));
            r->setHTTPMethod("POST");
            r->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
            r->setHTTPBodyBytes(formBody({{"root", "dropbox"}, {"path", "/" + name}}));
            return r;
        }
        case kBox: {
            auto parent = NSDictionary::create();
            // Box knows the top folder of an account by the id "0".
            parent->setObjectForKey(Value("0"), "id");
            body->setObjectForKey(Value(name), "name");
            body->setObjectForKey(Value(parent), "parent");
            return jsonRequest(uploadHost("box.api") + "/2.0/folders", body);
        }
        case kGoogleDrive: {
            auto parent = NSDictionary::create();
            parent->setObjectForKey(Value(*service[kGoogleDrive].rootID), "id");
            body->setObjectForKey(Value(name), "title");
            // Drive takes a list of parents, so the single parent is wrapped in an array.
            body->setObjectForKey(Value(NSArray::create({Value(parent)})), "parents");
            body->setObjectForKey(Value(kDriveFolderType), "mimeType");
            return jsonRequest(uploadHost("google.apis") + "/drive/v2/files", body);
        }
        case kSkyDrive:
            // The parent is named by the address here, so the body carries the name alone.
            body->setObjectForKey(Value(name), "name");
            return jsonRequest(uploadHost("skydrive.api") + "/v5.0/" + *service[kSkyDrive].rootID, body);
    }
    return nullptr;
}

// The new folder's identifier in a success answer: Dropbox's path, the
// others' id.
std::optional<std::string> newFolderID(long svc, const UploadAnswer& a) {
    if (a.status != 200 && a.status != 201) return std::nullopt;
    // A success status is not enough: without a non-empty string there is nothing to upload into,
    // and make() reports the answer as failed.
    Value v = walkKeyPath(a.json(), svc == kDropbox ? "path" : "id");
    if (!v.isString() || v.str().empty()) return std::nullopt;
    return v.str();
}

// Reads one folder's listing page by page, on a scratch account record so
// that the caller's stored listings and ids stay as they are.
struct FolderSearch : std::enable_shared_from_this<FolderSearch> {
    // Both the input and the result: the steps below fill in its folder and takenNames, then hand
    // it to done.
    BLUploadTarget target;
    std::string name;
    std::function<void(Result<BLUploadTarget>)> done;
    std::shared_ptr<UploadSender> sender;
    // The listings and the lookup in found() share this record, so the folder's identifier is
    // looked up where the root was read.
    Ref<NSDictionary> scratch = NSDictionary::create();
    std::unique_ptr<BLListingReader> reader;

    void list(const std::string& folderPath, std::function<void(const Ref<NSArray>&)> then) {
        // A new reader replaces the last one, so one listing must be finished before the next
        // begins.
        reader = std::make_unique<BLListingReader>(static_cast<int>(target.service), scratch, folderPath);
        page(reader->firstAddress(), std::move(then));
    }
    void page(const std::string& address, std::function<void(const Ref<NSArray>&)> then) {
        if (address.empty()) return done(Failure{"the folder cannot be listed"});
        // The callback holds the search. findOrMakeTopFolder() lets go of its own reference on
        // return, so without this one the search would be gone before the answer.
        auto self = shared_from_this();
        sender->send(NSMutableURLRequest::requestWithURL(Value(address)), [self, then](const UploadAnswer& a) {
            if (a.status != 200) return self->done(failed(a));
            // Pages follow one another through this callback while addPage() gives a next address.
            // Then finish() is evaluated before then runs, which lets then start another listing
            // that replaces the reader.
            if (auto next = self->reader->addPage(a.body)) return self->page(*next, then);
            then(self->reader->finish());
        });
    }

    void start() {
        auto self = shared_from_this();
        list("/", [self](const Ref<NSArray>& records) {
            for (std::size_t i = 0; records && i < records->count(); ++i) {
                Value r = records->objectAtIndex(i);
                auto* record = r.as<NSArray>();
                // A file of the same name is passed over, and the name must match exactly:
                // "photos" does not stand for "Photos". The first element of a record is its name.
                if (!record || !isFolderRecord(r) || record->objectAtIndex(0).str() != self->name) continue;
                return self->found("/" + self->name);
            }
            // Reached when no record matched, including when the listing gave no records at all.
            self->make();
        });
    }
    void found(const std::string& folderPath) {
        auto self = shared_from_this();
        const long svc = target.service;
        // Dropbox addresses a folder by its path, which therefore serves as the identifier; for
        // the others it is looked up by that path.
        std::optional<std::string> id = svc == kDropbox ? std::optional<std::string>(folderPath)
                                                        : identifierForFilename(static_cast<int>(svc), scratch.get(),
                                                                                folderPath, std::nullopt);
        if (!id) return done(Failure{"the folder " + name + " cannot be found"});
        target.folder = *id;
        list(folderPath, [self](const Ref<NSArray>& records) {
            // There is no test for folders here: the names of files and of subfolders both count
            // as taken.
            for (std::size_t i = 0; records && i < records->count(); ++i)
                if (auto* record = records->objectAtIndex(i).as<NSArray>(); record && record->count())
                    self->target.takenNames.push_back(record->objectAtIndex(0).str());
            self->done(self->target);
        });
    }
    void make() {
        auto self = shared_from_this();
        sender->send(newFolderRequest(target.service, name), [self](const UploadAnswer& a) {
            auto id = newFolderID(self->target.service, a);
            if (!id) return self->done(failed(a));
            self->target.folder = *id;
            // A folder just made is empty, so no name in it is taken and a second listing is not
            // needed.
            self->target.takenNames.clear();
            self->done(self->target);
        });
    }
};

}  // namespace

void findOrMakeTopFolder(BLUploadTarget account, const std::string& name,
                         std::function<void(Result<BLUploadTarget>)> done) {
    foundation::assertMainThread("findOrMakeTopFolder");
    // This failure reaches done before the function returns, while later outcomes come from the
    // callbacks of requests.
    if (!serviceIdentity(static_cast<int>(account.service)) || !account.account)
        return done(Failure{"no cloud account to make a folder in"});
    auto search = std::make_shared<FolderSearch>();
    // The sender is built from account before the next line moves account away; the two must stay
    // in this order.
    search->sender = std::make_shared<UploadSender>(account.service, account.account, account.saveTokens);
    search->target = std::move(account);
    // Names the caller passed in may belong to another folder; found() gathers those of this one.
    search->target.takenNames.clear();
    search->name = name;
    search->done = std::move(done);
    search->start();
}

void requestSharedLink(const BLUploadTarget& where, const BLUploadedItem& item,
                       std::function<void(Result<std::string>)> done) {
    foundation::assertMainThread("requestSharedLink");
    if (!serviceIdentity(static_cast<int>(where.service)) || !where.account)
        return done(Failure{"no cloud account to link from"});
    const long svc = where.service;
    auto sender = std::make_shared<UploadSender>(svc, where.account, where.saveTokens);
    // A Dropbox item's id is its path, which may hold spaces and other characters that must be
    // escaped; other ids go as they are.
    const std::string id = svc == kDropbox ? escapePath(item.id) : item.id;
    // The callback captures the sender to keep it alive until the answer, as nothing else here
    // holds it.
    sender->send(sharedLinkRequest(svc, id, false), [sender, svc, done](const UploadAnswer& a) {
        if (a.status != 200) return done(failed(a));
        std::optional<std::string> link = sharedLinkOfReply(svc, a.body);
        if (!link) {
            // failed() would give "HTTP 200" as the reason, so an answer without a link gets its
            // alert and its own message here.
            showHTTPError(200, a.body);
            return done(Failure{"the answer holds no link", a.body});
        }
        done(*link);
    });
}

}  // namespace bl
