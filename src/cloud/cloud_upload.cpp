/*
 * Carries one file from the device to a cloud service and reports how it ended. start checks and
 * opens the file, enters the upload in a registry that keeps it alive, and lets a service's Steps
 * send the requests through sendStep. Steps hand back either a finished item, which check compares
 * with the local file, or an unexpected answer, which ends the upload or, after a dropped
 * connection, schedules another try. Every started upload that ends does so through end, which
 * takes effect once, releases the file and timers and then tells observers and the caller. start
 * and cancel must be called on the main thread, where the timers run as well.
 */
#include "cloud/cloud_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>

#include "cloud/http_error.h"
#include "cloud/service.h"
#include "cloud/upload_digest.h"
#include "cloud/upload_sender.h"
#include "cloud/upload_steps.h"
#include "foundation/device.h"
#include "foundation/http/url_error.h"
#include "foundation/main_thread.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"

namespace bl {

using foundation::Failure;
using foundation::NSError;
using foundation::NSMutableURLRequest;
using foundation::Result;
using objc::Ref;
using objc::Value;

namespace {

// A retry waits this long times the tries made, so that a network that
// just went away has a moment to come back.
constexpr double kRetryDelay = 1.0;
// The least time between two progress notifications.
constexpr std::chrono::milliseconds kChangeGap{250};

// Holds a strong reference to each running upload, so a caller need not keep the one it got from
// start. end takes the entry out again.
std::vector<Ref<BLCloudUpload>>& registry() {
    static auto* uploads = new std::vector<Ref<BLCloudUpload>>();  // lives for the process
    return *uploads;
}

void post(const char* name, BLCloudUpload* upload) {
    foundation::NSNotificationCenter::defaultCenter()->postNotificationNameObject(name, upload);
}

// The platform's code for a file whose contents are not what they should be.
constexpr long kFileCorruptError = 259;

Ref<NSError> mismatchError(const std::string& name) {
    auto info = foundation::NSDictionary::create();
    info->setObjectForKey(Value(name), foundation::NSFilePathErrorKey);
    info->setObjectForKey(Value("The uploaded copy of \"" + name +
                                "\" does not match the file on this device; it was not linked. Try again."),
                          foundation::NSLocalizedDescriptionKey);
    return NSError::create(foundation::NSCocoaErrorDomain, kFileCorruptError, info);
}

// The error of an answer that ends an upload: its status and body, as the
// alert shows them.
Ref<NSError> answerError(const UploadAnswer& answer) {
    // A connection error is passed on as it is. An answer that did arrive becomes a bad server
    // response with a text such as "HTTP 507: " and the body.
    if (answer.error) return answer.error;
    return foundation::makeURLError(foundation::NSURLErrorBadServerResponse,
                                    "HTTP " + std::to_string(answer.status) + ": " + answer.body);
}

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The working state of an upload, made in start. It owns the descriptor, and for both timers 0
// means that none is pending.
struct BLCloudUpload::Run {
    std::shared_ptr<UploadSender> sender;
    std::unique_ptr<Steps> steps;
    Ending ending;
    int fd = -1;  // for the digest
    std::unique_ptr<UploadDigest> digest;
    std::uint64_t digestTimer = 0;
    std::uint64_t retryTimer = 0;
    // Finished before the digest was: the item and the digest it reported.
    std::optional<std::pair<BLUploadedItem, std::string>> waiting;
    std::chrono::steady_clock::time_point lastChange{};
    // The progress at the previous drop, against which dropped measures whether a try gained
    // anything.
    std::uint64_t sentAtLastDrop = 0;
    int stalls = 0;  // drops that gained nothing

    // Closes the file if end never ran; end sets fd to -1 after closing it, so it is not closed
    // twice.
    ~Run() {
        if (fd >= 0) ::close(fd);
    }
};

// Defined here and not in the header because the owning pointer to Run needs the complete type to
// delete it.
BLCloudUpload::~BLCloudUpload() = default;

// An empty file has no bytes to divide by: it shows 0 until the upload has ended and 1 after that.
float BLCloudUpload::progressFraction() const {
    if (total_ == 0) return ended_ ? 1.0f : 0.0f;
    const float f = static_cast<float>(sent_) / static_cast<float>(total_);
    return f > 1.0f ? 1.0f : f;
}

// Returns a copy, so a caller can walk the list while uploads end and leave the registry.
std::vector<Ref<BLCloudUpload>> runningUploads() { return registry(); }

// Finds a name that differs from all taken ones, ignoring case. If "A.TXT" is taken, "a.txt"
// becomes "a (2).txt", and "a (3).txt" if that is taken as well. Only the last extension is split
// off, so "b.tar.gz" becomes "b.tar (2).gz". The loop ends because the taken names are finite.
std::string freeUploadName(const std::string& wanted, const std::vector<std::string>& taken) {
    auto isTaken = [&](const std::string& name) {
        const std::string l = lower(name);
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return lower(t) == l; });
    };
    if (!isTaken(wanted)) return wanted;
    // A leading dot starts a name, not an extension.
    const auto dot = wanted.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? wanted.substr(0, dot) : wanted;
    const std::string extension = hasExtension ? wanted.substr(dot) : std::string();
    for (std::size_t n = 2;; ++n) {
        std::string name = stem + " (" + std::to_string(n) + ")" + extension;
        if (!isTaken(name)) return name;
    }
}

namespace {

// start uses the result without a null test and relies on serviceIdentity to turn other services
// away first, so a new service needs its case here.
std::unique_ptr<BLCloudUpload::Steps> makeUploadSteps(BLCloudUpload& upload, long service) {
    switch (static_cast<ServiceIndex>(service)) {
        case kDropbox:
            return makeDropboxSteps(upload);
        case kBox:
            return makeBoxSteps(upload);
        case kGoogleDrive:
            return makeGoogleDriveSteps(upload);
        case kSkyDrive:
            return makeSkyDriveSteps(upload);
    }
    return nullptr;
}

}  // namespace

// Failures found here are returned to the caller: in that case `ended` is not called and nothing
// is posted. Once the upload is registered, its outcome comes through `ended` and the
// notifications instead.
Result<Ref<BLCloudUpload>> BLCloudUpload::start(BLUploadTarget target, std::string devicePath, std::string wantedName,
                                                Ending ended) {
    foundation::assertMainThread("BLCloudUpload::start");
    if (!serviceIdentity(static_cast<int>(target.service))) return Failure{"no cloud service to upload to"};
    if (!target.account) return Failure{"no account to upload to"};
    if (wantedName.empty() || wantedName.find('/') != std::string::npos)
        return Failure{"no name to upload under: '" + wantedName + "'"};
    auto located = foundation::Device::realPath(devicePath);
    if (!located) return located.error();
    std::string real = std::move(*located);
    // The descriptor stays open until the upload ends, so the digest reads the file that was
    // checked here even if its path is given to another file meanwhile.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure::fromErrno("cannot open " + devicePath, errno);
    // Zeroed, so that after a failed fstat the mode does not look like a directory and errno is
    // used.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Worked out before close, which may change errno.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        ::close(fd);
        return Failure::fromErrno("cannot upload " + devicePath, err);
    }
    auto upload = objc::make<BLCloudUpload>();
    upload->run_ = std::make_unique<Run>();
    Run& run = *upload->run_;
    // From here on Run owns the descriptor, and the paths below need not close it themselves.
    run.fd = fd;
    run.ending = std::move(ended);
    upload->target_ = std::move(target);
    upload->devicePath_ = std::move(devicePath);
    upload->wantedName_ = std::move(wantedName);
    // The size at opening is the measure for everything later: progress, the range of the digest
    // and the final comparison.
    upload->total_ = static_cast<std::uint64_t>(st.st_size);
    upload->realPath_ = std::move(real);
    run.sender = std::make_shared<UploadSender>(upload->target_.service, upload->target_.account,
                                                upload->target_.saveTokens, upload->target_.quiet);
    run.steps = makeUploadSteps(*upload, upload->target_.service);
    // The service's steps decide what proves a good copy: the size alone, or the size and a digest
    // of the local file computed alongside the transfer.
    switch (run.steps->check()) {
        case UploadCheck::Kind::Size:
            break;
        case UploadCheck::Kind::SHA1:
            run.digest = std::make_unique<UploadDigest>(UploadDigest::Kind::SHA1, fd, upload->total_);
            break;
        case UploadCheck::Kind::MD5:
            run.digest = std::make_unique<UploadDigest>(UploadDigest::Kind::MD5, fd, upload->total_);
            break;
    }
    // Must come before begin, which could end the upload at once: an entry added after end had
    // cleaned up would stay in the registry for good.
    registry().push_back(upload);
    upload->tries_ = 1;
    upload->digestSlice();
    run.steps->begin();
    return upload;
}

// Computes the digest a slice at a time. While step reports more to do, the next slice is posted
// to the main run loop, so other work gets its turn between slices.
void BLCloudUpload::digestSlice() {
    Run& run = *run_;
    // The timer that led here has fired, so its id is cleared and end will not cancel a spent one.
    run.digestTimer = 0;
    if (ended_ || !run.digest) return;
    if (run.digest->step()) {
        Ref<BLCloudUpload> self(this);
        run.digestTimer = foundation::RunLoop::main().post([self] { self->digestSlice(); });
        return;
    }
    // The transfer finished first and check parked its item here. The pair is moved out before
    // check runs again, since that call may end the upload.
    if (run.waiting) {
        auto [item, digest] = std::move(*run.waiting);
        run.waiting.reset();
        check(std::move(item), digest);
    }
}

// Takes the number of file bytes sent so far, which may also go down when a piece is sent again.
// sent_ is updated each time, but notifications are at least 250 ms apart, except that reaching
// the total is posted regardless.
void BLCloudUpload::sentBytes(std::uint64_t sent) {
    if (ended_ || sent == sent_) return;
    sent_ = std::min(sent, total_);
    const auto now = std::chrono::steady_clock::now();
    if (sent_ < total_ && now - run_->lastChange < kChangeGap) return;
    run_->lastChange = now;
    post(BLCloudUploadDidChangeNotification, this);
}

// For a body taken from a file, progress is counted in bytes of the file and not of the request.
// The answer callback holds the upload strongly until the answer is in, while the progress
// callback holds it weakly.
void BLCloudUpload::sendStep(Ref<NSMutableURLRequest> request, UploadSender::Done done, bool counted) {
    if (ended_) return;
    UploadSender::Sent sent;
    if (counted) {
        if (const auto& file = request->HTTPBodyFile()) {
            const std::uint64_t offset = file->offset, head = file->head.size(), length = file->length;
            objc::WeakRef<BLCloudUpload> weak(this);
            sent = [weak, offset, head, length](std::uint64_t soFar, std::uint64_t) {
                // Takes off the head that precedes the file's bytes and caps at the piece's
                // length, so a tail does not count. With offset 4000, head 200 and soFar 1200,
                // 1000 bytes are the file's and progress is 5000.
                const std::uint64_t ofFile = soFar > head ? std::min(soFar - head, length) : 0;
                if (auto self = weak.lock()) self->sentBytes(offset + ofFile);
            };
            // A piece starts where its range does: a resume sends less again.
            sentBytes(offset);
        }
    }
    Ref<BLCloudUpload> self(this);
    run_->sender->send(
        std::move(request),
        [self, done](const UploadAnswer& answer) {
            // An answer that comes after the end is dropped, so steps do not go on for an upload
            // that is over.
            if (!self->ended_) done(answer);
        },
        std::move(sent));
}

void BLCloudUpload::sendAside(Ref<NSMutableURLRequest> request) {
    // Its own sender: the upload's may be stopped, and nothing waits for it.
    auto aside = std::make_shared<UploadSender>(target_.service, target_.account, target_.saveTokens, true);
    // The callback captures the sender itself, which keeps it alive until the answer has come; no
    // one else holds it.
    aside->send(std::move(request), [aside](const UploadAnswer&) {});
}

// Sorts the answers that the steps did not expect. A refusal ends the upload, a dropped connection
// may be tried again, and anything else is shown and ends it.
void BLCloudUpload::unexpected(const UploadAnswer& answer) {
    if (ended_) return;
    if (answer.refused) {
        // Skipped if the sender has already reported the refusal, so the user sees one alert and
        // not two.
        if (!answer.reported) tellHTTPError(answer.status, answer.body);
        return end(answerError(answer));
    }
    if (isDroppedConnection(answer.error.get())) return dropped(answer);
    tellHTTPError(answer.status, answer.error ? answer.error->localizedDescription() : answer.body);
    end(answerError(answer));
}

// A resumable upload goes on while drops gain bytes; one that must start
// again has kMaxTries tries.
void BLCloudUpload::dropped(const UploadAnswer& answer) {
    Run& run = *run_;
    // If the last drop came at 3 MB and this one at 5 MB, the try gained and stalls returns to 0;
    // another drop at 5 MB makes it 1.
    const bool gained = sent_ > run.sentAtLastDrop;
    run.sentAtLastDrop = sent_;
    run.stalls = gained ? 0 : run.stalls + 1;
    // Either condition is enough. An upload that cannot resume is bound by its tries, while a
    // resumable one may pass that number as long as its stalls stay below the limit.
    const bool canTry = tries_ < kMaxTries || (run.steps->resumable() && run.stalls < kMaxTries);
    if (!canTry) {
        tellHTTPError(0, answer.error->localizedDescription());
        return end(answer.error);
    }
    // Raised before the delay is worked out, so the first retry waits 2 seconds and the second 3.
    ++tries_;
    Ref<BLCloudUpload> self(this);
    run.retryTimer = foundation::RunLoop::main().post(
        [self] {
            self->run_->retryTimer = 0;
            if (self->ended_) return;
            // resume returns false when there is nothing to continue from. Everything is then sent
            // again, and the mark of the last drop goes back to 0 too, or the new bytes would not
            // count as a gain until they passed the old mark.
            if (!self->run_->steps->resume()) {
                // Starting again: progress goes back with it.
                self->sent_ = 0;
                self->run_->sentAtLastDrop = 0;
                post(BLCloudUploadDidChangeNotification, self.get());
                self->run_->steps->begin();
            }
        },
        kRetryDelay * tries_);
}

// Decides whether the uploaded copy matches. If the local digest is not ready yet, the item is put
// aside and digestSlice calls this again once it is. The size is compared first, and the digest
// only when the size agrees.
void BLCloudUpload::check(BLUploadedItem item, const std::string& digest) {
    Run& run = *run_;
    if (run.digest && !run.digest->done()) {
        run.waiting = std::make_pair(std::move(item), digest);
        return;
    }
    bool same = item.size == total_;
    if (same && run.digest) {
        auto local = run.digest->hex();
        // The local file could not be read to its end. That is reported as an error of the file,
        // with EIO when no code is given, and not as a mismatch.
        if (!local) {
            auto e = foundation::makePosixError(local.error().code ? local.error().code : EIO, devicePath_);
            tellError(e);
            return end(e);
        }
        same = sameDigest(*local, digest);
    }
    if (!same) {
        auto e = mismatchError(item.name.empty() ? wantedName_ : item.name);
        tellError(e);
        return end(e);
    }
    // Set before end, so that its notifications already show the item and full progress even if
    // the last counts fell short.
    item_ = std::move(item);
    sent_ = total_;
    end(nullptr);
}

void BLCloudUpload::tellHTTPError(long status, const std::string& text) const {
    if (!target_.quiet) showHTTPError(status, text);
}

void BLCloudUpload::tellError(const Ref<NSError>& error) const {
    if (error && !target_.quiet) error->showAlert();
}

// Ends the upload without an error. As success has no error either, cancelled_ tells the two apart
// and is set before end runs the ending.
void BLCloudUpload::cancel() {
    foundation::assertMainThread("BLCloudUpload::cancel");
    if (ended_) return;
    Ref<BLCloudUpload> keep(this);
    cancelled_ = true;
    // Stopped before the steps are told, so whatever they still need to send on cancelling has to
    // go through sendAside, which uses a sender of its own.
    run_->sender->stop();
    run_->steps->cancel();
    end(nullptr);
}

// The single way out for success, failure and cancelling. ended_ is set first, so late callbacks
// and calls made from within the notifications return at once.
void BLCloudUpload::end(const Ref<NSError>& error) {
    if (ended_) return;
    // Leaving the registry may drop the last other reference; this one keeps the object valid to
    // the end of the method.
    Ref<BLCloudUpload> keep(this);
    Run& run = *run_;
    ended_ = true;
    error_ = error;
    run.sender->stop();
    for (std::uint64_t* timer : {&run.digestTimer, &run.retryTimer}) {
        // The posted blocks hold the upload, and a retry that still ran would find it over.
        if (*timer) foundation::RunLoop::main().cancel(*timer);
        *timer = 0;
    }
    // The digest reads from the descriptor, so it goes before the file is closed.
    run.digest.reset();
    if (run.fd >= 0) ::close(run.fd);
    run.fd = -1;
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [this](const auto& u) { return u.get() == this; }), r.end());
    // Posted after the upload has left the registry, so an observer that asks runningUploads no
    // longer finds it there.
    post(BLCloudUploadDidChangeNotification, this);
    post(BLCloudUploadDidFinishNotification, this);
    // Moved out of Run so that it is called once and its captures are released when it returns.
    if (Ending ending = std::move(run.ending)) ending(*this);
}

// --- Steps ---

void BLCloudUpload::Steps::send(Ref<NSMutableURLRequest> request, Done done) {
    upload_.sendStep(std::move(request), std::move(done), true);
}

void BLCloudUpload::Steps::sendAside(Ref<NSMutableURLRequest> request) { upload_.sendAside(std::move(request)); }

// Does not end the upload by itself: the item still has to pass the comparison in check.
void BLCloudUpload::Steps::finished(BLUploadedItem item, std::string digest) { upload_.check(std::move(item), digest); }

void BLCloudUpload::Steps::unexpected(const UploadAnswer& answer) { upload_.unexpected(answer); }

// For errors the steps find themselves: shown unless the target is quiet, and then final, with no
// retry.
void BLCloudUpload::Steps::failWith(const Ref<NSError>& error) {
    upload_.tellError(error);
    upload_.end(error);
}

const std::string& BLCloudUpload::Steps::realPath() const { return upload_.realPath_; }

Ref<NSMutableURLRequest> BLCloudUpload::Steps::request(const std::string& method, const std::string& url) {
    auto r = NSMutableURLRequest::requestWithURL(Value(url));
    r->setHTTPMethod(method);
    return r;
}

// Combines the names known at the start with those refused since. After nameRefused("a.txt"), the
// next call for the wanted name "a.txt" gives "a (2).txt".
std::string BLCloudUpload::Steps::freeName() const {
    std::vector<std::string> taken = upload_.target_.takenNames;
    taken.insert(taken.end(), refusedNames_.begin(), refusedNames_.end());
    return freeUploadName(upload_.wantedName_, taken);
}

void BLCloudUpload::Steps::nameRefused(const std::string& name) { refusedNames_.push_back(name); }

std::string uploadHost(const char* role) {
    auto hosts = serviceHosts();
    auto it = hosts.find(role);
    return it != hosts.end() ? it->second : std::string();
}

// Goes by the extension in any case, so "Photo.JPG" gives image/jpeg. A name without one, or one
// whose only dot comes first, such as ".txt", gets the general binary type, as does an extension
// not in the table.
std::string uploadMimeType(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"txt", "text/plain"}, {"pdf", "application/pdf"}, {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"png", "image/png"},  {"gif", "image/gif"},       {"zip", "application/zip"}, {"html", "text/html"},
        {"mp4", "video/mp4"},  {"mov", "video/quicktime"}, {"m4a", "audio/mp4"},       {"mp3", "audio/mpeg"},
    };
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string ext = lower(name.substr(dot + 1));
        for (const auto& [e, type] : kTypes)
            if (ext == e) return type;
    }
    return "application/octet-stream";
}

}  // namespace bl
