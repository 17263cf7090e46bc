/*
 * Fetches one remote file into a partial file and renames it to its destination once length and
 * checksum agree. setUp prepares the folder, digest, partial file and registry entry, then
 * startTry sends the request; the answer passes through received, wrote and finished, whether it
 * arrives by C++ handlers or by the class's delegate methods. A dropped connection goes from
 * failed to scheduleResume and back to startTry, while other failures go to end, which announces
 * and cleans up. receivedLength_, the file and the digest must describe the same bytes, because a
 * resume asks for what follows them. Once ended_ is set, late callbacks are ignored.
 */
#include "cloud/cloud_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <optional>

#include "cloud/cache_name.h"
#include "cloud/download_digest.h"
#include "cloud/download_registry.h"
#include "finder/lf_client.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"

namespace bl {

using finder::LFClient;
using foundation::NSData;
using foundation::NSError;
using foundation::NSHTTPURLResponse;
using foundation::NSMutableURLRequest;
using foundation::NSURLConnection;
using foundation::NSURLRequest;
using objc::Ref;
using objc::Value;

namespace {

void assertMainThread() {
    assert(foundation::RunLoop::main().isMainThread() && "cloud download off the main thread");
}

// A resume waits this long times the tries made, so that a network that
// just went away has a moment to come back.
constexpr double kResumeDelay = 1.0;

// Finds the class by name, so registerCloudDownloadClass must have run before a connection is
// made; create() calls it before setUp.
Value delegateClass() { return Value(static_cast<objc::Object*>(objc::objc_getClass("BLCloudDownload"))); }

// Connection errors after which the bytes received are still good and the
// rest may be asked for: the connection went away or stalled.
bool isDrop(const NSError* error) {
    // A null error stands for a refused answer or the user's cancel, and neither may be resumed.
    if (!error || error->domain() != foundation::NSURLErrorDomain) return false;
    const long code = foundation::errorCode(error);
    return code == foundation::NSURLErrorNetworkConnectionLost || code == foundation::NSURLErrorTimedOut;
}

// Accepts a string only when the whole of it is decimal digits that fit: "500" gives 500, while
// "", "*", "-5", "12x" and an overflowing number give none.
std::optional<unsigned long> number(std::string_view s) {
    unsigned long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
struct ContentRange {
    unsigned long first = 0;
    std::optional<unsigned long> total;
};
std::optional<ContentRange> contentRange(std::string_view h) {
    constexpr std::string_view unit = "bytes ";
    if (!h.starts_with(unit)) return std::nullopt;
    h.remove_prefix(unit.size());
    const auto dash = h.find('-'), slash = h.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = number(h.substr(0, dash));
    if (!first || !number(h.substr(dash + 1, slash - dash - 1))) return std::nullopt;
    return ContentRange{*first, number(h.substr(slash + 1))};
}

// Bytes whose writing has been started before more are asked to be.
constexpr unsigned long kFlushAhead = 16ul << 20;

// Every byte of the block, at the file's end.
bool writeAll(int fd, std::string_view block) {
    // Cleared so that fileError does not report an older failure; a write that returns 0 sets no
    // errno and then becomes EIO.
    errno = 0;
    while (!block.empty()) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take only part of the block, so the loop goes on with what is left.
        block.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads errno, so it must be called straight after the failing operation, before another call can
// change it.
Ref<NSError> fileError(const std::string& path) { return foundation::makePosixError(errno ? errno : EIO, path); }

// The platform's code for a file whose contents are not what they should be.
constexpr long kFileCorruptError = 259;

Ref<NSError> damagedError(const std::string& path) {
    auto info = foundation::NSDictionary::create();
    info->setObjectForKey(Value(path), foundation::NSFilePathErrorKey);
    info->setObjectForKey(Value("The downloaded file does not match the checksum of the file on the server."),
                          foundation::NSLocalizedDescriptionKey);
    return NSError::create(foundation::NSCocoaErrorDomain, kFileCorruptError, info);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives ".", so the result is never empty.
std::string folderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

void post(const char* name, BLCloudDownload* download) {
    foundation::NSNotificationCenter::defaultCenter()->postNotificationNameObject(name, download);
}

}  // namespace

// Defined here because the header only declares Digest, and destroying the unique_ptr needs the
// complete type.
BLCloudDownload::~BLCloudDownload() = default;

// For "/a/b.txt" the folder part is "/a/", slash included, and the name handed to cacheFileName is
// ".b.txt.part". The result must depend on the destination alone, since a later download finds the
// bytes to continue by computing it again.
std::string BLCloudDownload::partialPathFor(std::string_view downloadPath) {
    const auto slash = downloadPath.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : downloadPath.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? downloadPath : downloadPath.substr(slash + 1);
    return std::string(folder) + cacheFileName("." + std::string(name) + ".part");
}

float BLCloudDownload::progressFraction() const {
    if (expectedLength_ == 0) return 0.0f;
    const float f = static_cast<float>(receivedLength_) / static_cast<float>(expectedLength_);
    // Capped because more bytes than announced may arrive: 150 of 100 gives 1, not 1.5.
    return f > 1.0f ? 1.0f : f;
}

Ref<BLCloudDownload> BLCloudDownload::create(const Ref<NSURLRequest>& request, const std::string& downloadPath,
                                             ErrorSlot error, Options options) {
    registerCloudDownloadClass();
    auto download = objc::make<BLCloudDownload>();
    // Must come before setUp, which builds the digest from the checksum in the options.
    download->options_ = std::move(options);
    if (!download->setUp(request, downloadPath, error)) return nullptr;
    return download;
}

bool BLCloudDownload::setUp(const Ref<NSURLRequest>& request, const std::string& downloadPath, ErrorSlot error) {
    assertMainThread();
    if (error) *error = nullptr;
    // These refusals leave the slot null, which tells them apart from a folder or file error. A
    // download that has already made a try cannot be set up again.
    if (!request || tries_ > 0 || registeredDownload(downloadPath)) return false;
    if (!LFClient::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(folderOf(downloadPath), true,
                                                                                  Value(), error))
        return false;
    request_ = request;
    downloadPath_ = downloadPath;
    partialPath_ = partialPathFor(downloadPath);
    // Made before openPartial, which feeds the bytes already on disk to it. Without a usable
    // digest object the checks on digest_ are skipped.
    digest_ = Digest::make(options_.checksum);
    if (!openPartial(error)) return false;
    // Registered only after the steps that can fail, so a failed set-up leaves no entry behind,
    // and before the transfer starts, because the handlers hold only weak references and the
    // registry keeps the download alive.
    registerDownload(Ref<BLCloudDownload>(this));
    startTry();
    return true;
}

// Bytes left by an earlier download of the path are kept and continued;
// anything else starts an empty partial file.
bool BLCloudDownload::openPartial(ErrorSlot error) {
    unsigned long have = 0;
    if (auto attrs = LFClient::attributesOfItemAtPathError(partialPath_, nullptr);
        attrs && attrs->objectForKey("NSFileType").str() == "NSFileTypeRegular")
        have = static_cast<unsigned long>(attrs->objectForKey("NSFileSize").toUInt());
    if (have > 0) {
        // "ab+" allows the old bytes to be read back for the digest while new blocks still go to
        // the end, wherever the reading stopped.
        file_ = LFClient::openFileAtPathModeError(partialPath_, "ab+", error);
        if (!file_) return false;
        // The checksum covers the whole file, so the kept bytes must be hashed first. If they
        // cannot be read back, the digest starts afresh and the file is reopened empty below,
        // which keeps both in step.
        if (digest_ && !digest_->updateFromFile(file_->fileDescriptor(), have)) {
            digest_->restart();
            have = 0;
        }
    }
    if (have == 0) {
        file_ = LFClient::openFileAtPathModeError(partialPath_, "wb", error);
        if (!file_) return false;
    }
    // flushedTo_ stays 0 here, so after continuing a 20 MiB partial file the first block already
    // passes kFlushAhead and starts writing back from byte 0.
    receivedLength_ = have;
    return true;
}

void BLCloudDownload::startTry() {
    ++tries_;
    // Each try must have its own answer accepted before its data is written.
    answered_ = false;
    offset_ = receivedLength_;
    Ref<NSURLRequest> request = request_;
    // True on the first try as well when an earlier download left bytes. With 500 bytes present
    // the header is "bytes=500-", meaning from byte 500 to the end. It is set on a copy, so
    // request_ stays without a range for later tries.
    if (offset_ > 0) {
        auto ranged = NSMutableURLRequest::copyOf(*request_);
        ranged->setValueForHTTPHeaderField("bytes=" + std::to_string(offset_) + "-", "Range");
        request = ranged;
    }
    // The download is its first try's connection; a resume needs a new one.
    // The class is the delegate; C++ handlers carry the same callbacks, so
    // that blocks go to the file without being copied.
    foundation::ConnectionHandlers handlers;
    // The handlers belong to the connection, which on the first try is the download itself; a
    // strong reference would be a cycle that keeps it from being freed.
    objc::WeakRef<BLCloudDownload> weak(this);
    handlers.response = [weak](const Ref<NSHTTPURLResponse>& r) {
        if (auto d = weak.lock(); d && r) d->received(*r);
    };
    handlers.data = [weak](std::string_view block) {
        if (auto d = weak.lock()) d->wrote(block);
    };
    handlers.finish = [weak] {
        if (auto d = weak.lock()) d->finished();
    };
    handlers.failure = [weak](const Ref<NSError>& error) {
        if (auto d = weak.lock()) d->failed(error);
    };
    if (tries_ == 1) {
        initWithRequest(request, delegateClass());
        setHandlers(std::move(handlers));
        start();
    } else {
        resume_ = objc::make<NSURLConnection>();
        resume_->initWithRequest(request, delegateClass());
        resume_->setHandlers(std::move(handlers));
        resume_->start();
    }
}

// Waits 1 second after the first try and 2 after the second; a third drop ends the download
// instead. The timer's strong reference keeps the download alive while it waits.
void BLCloudDownload::scheduleResume() {
    resume_ = nullptr;
    Ref<BLCloudDownload> self(this);
    resumeTimer_ = foundation::RunLoop::main().post(
        [self] {
            // The timer has fired, so its number is forgotten and stopTransfer will not try to
            // cancel it.
            self->resumeTimer_ = 0;
            if (!self->ended_) self->startTry();
        },
        kResumeDelay * tries_);
}

// Decides whether the body may be written. A 200 carries the whole file; a 206 counts only if a
// range was asked for and it starts exactly at offset_, as otherwise the appended bytes would
// leave a gap or an overlap. Any other answer ends the download.
void BLCloudDownload::received(const NSHTTPURLResponse& response) {
    if (ended_ || answered_) return;
    const long status = response.statusCode();
    const std::int64_t announced = response.expectedContentLength();
    bool accepted = false;
    if (status == 200) {
        // A whole answer to a range request: the partial bytes go.
        if (offset_ > 0) {
            Ref<objc::Object> error;
            file_ = LFClient::openFileAtPathModeError(partialPath_, "wb", &error);
            if (!file_) return end(Ref<NSError>(dynamic_cast<NSError*>(error.get())), false);
            if (digest_) digest_->restart();
            // The file, the digest and these counters go back to zero together; leaving one behind
            // would spoil the length check, the checksum or the next range.
            receivedLength_ = offset_ = flushedTo_ = 0;
        }
        accepted = true;
        expectedLength_ = announced > 0 ? static_cast<unsigned long>(announced) : 0;
    } else if (status == 206 && offset_ > 0) {
        auto range = contentRange(response.valueForHTTPHeaderField("Content-Range"));
        if (range && range->first == offset_) {
            accepted = true;
            // The announced length of a 206 covers only the part being sent. With offset_ 500, no
            // total and 300 announced, the whole file is 800 bytes; with neither known it is 0,
            // and finished() then skips the length check.
            expectedLength_ = range->total ? *range->total
                              : announced > 0 ? offset_ + static_cast<unsigned long>(announced)
                                              : 0;
        }
    }
    if (!accepted) {
        stopTransfer();
        // Set before failed(), because that posts the finish notification and observers may read
        // the flag there.
        if (status == 401) shouldRetry_ = true;
        // A null error means no resume and no alert, and the partial file is removed.
        return failed(nullptr);
    }
    answered_ = true;
}

void BLCloudDownload::wrote(std::string_view block) {
    // Data of an answer that was not accepted must never reach the file.
    if (ended_ || !answered_) return;
    if (!writeAll(file_->fileDescriptor(), block)) return end(fileError(downloadPath_), false);
    // Hashed and counted only after the write has succeeded, so a resume never skips bytes that
    // the file lacks.
    if (digest_) digest_->update(block);
    receivedLength_ += static_cast<unsigned long>(block.size());
    // Start writing back what has come so far, so that the flush at the end
    // has little left to wait for.
    if (receivedLength_ - flushedTo_ >= kFlushAhead) {
        ::sync_file_range(file_->fileDescriptor(), static_cast<off_t>(flushedTo_),
                          static_cast<off_t>(receivedLength_ - flushedTo_), SYNC_FILE_RANGE_WRITE);
        flushedTo_ = receivedLength_;
    }
    post(BLCloudDownloadDidChangeNotification, this);
}

void BLCloudDownload::finished() {
    if (ended_) return;
    // A connection can finish cleanly yet too early. Reporting that as a lost connection lets
    // failed() resume it: with 600 of 1000 bytes received, the next try asks for "bytes=600-".
    if (!answered_ || (expectedLength_ != 0 && receivedLength_ != expectedLength_))
        return failed(foundation::makeURLError(foundation::NSURLErrorNetworkConnectionLost,
                                               "The network connection was lost."));
    // The partial file is dropped here, since continuing from wrong bytes could never give the
    // right checksum.
    if (digest_ && !digest_->matches()) return end(damagedError(downloadPath_), false);
    // Only complete, verified bytes that are on the disk get the name.
    errno = 0;
    if (!file_->synchronizeFile() || !file_->closeFile()) return end(fileError(downloadPath_), false);
    file_ = nullptr;
    Ref<objc::Object> error;
    if (!LFClient::moveItemAtPathToPathError(partialPath_, downloadPath_, &error))
        return end(Ref<NSError>(dynamic_cast<NSError*>(error.get())), false);
    didSucceed_ = true;
    // Unregistering may release the last reference, so the download holds itself until the method
    // returns.
    Ref<BLCloudDownload> keep(this);
    // Set before the notification, so that an observer calling cancelByUser() cannot end the
    // download a second time.
    ended_ = true;
    post(BLCloudDownloadDidFinishNotification, this);
    unregisterDownload(this);
}

// Only a drop with tries left is resumed. For example, a timeout on try 2 schedules try 3, while
// one on try 3 ends with the error and keeps the partial bytes.
void BLCloudDownload::failed(const Ref<NSError>& error) {
    if (ended_) return;
    if (isDrop(error.get()) && tries_ < kMaxTries) return scheduleResume();
    // Bytes that a connection error cut short stay for a later download.
    end(error, static_cast<bool>(error));
}

// The common end of unsuccessful downloads. It marks the download ended before anything else, so
// that callbacks set off by stopping, the alert or the observers do nothing further.
void BLCloudDownload::end(const Ref<NSError>& error, bool keepPartial) {
    Ref<BLCloudDownload> keep(this);
    ended_ = true;
    stopTransfer();
    if (file_) {
        file_->closeFile();
        file_ = nullptr;
    }
    if (error) error->showAlert();
    post(BLCloudDownloadDidFinishNotification, this);
    // Done while the path is still registered: a new download of it is refused until then, so this
    // cannot remove the partial file of a successor. An empty partial file is removed even when
    // keeping was asked for.
    if (!keepPartial || receivedLength_ == 0) LFClient::removeItemAtPathError(partialPath_, nullptr);
    unregisterDownload(this);
}

void BLCloudDownload::stopTransfer() {
    if (resumeTimer_) {
        foundation::RunLoop::main().cancel(resumeTimer_);
        resumeTimer_ = 0;
    }
    if (resume_) resume_->cancel();
    // Named with its class because a plain cancel() here would be this class's own, which calls
    // stopTransfer again without end.
    NSURLConnection::cancel();
}

// Stops the traffic only: the download stays registered with its file open and nothing is
// announced until it is ended, for instance by connectionDidFailWithError with a null error.
void BLCloudDownload::cancel() {
    assertMainThread();
    stopTransfer();
}

void BLCloudDownload::cancelByUser() {
    assertMainThread();
    Ref<BLCloudDownload> keep(this);
    stopTransfer();
    // After a finished download this must not run, as it would announce the end twice.
    if (!ended_) end(nullptr, false);
}

// The delegate methods are static, so each first looks up the download that the connection belongs
// to and ignores a connection that has none.
void BLCloudDownload::connectionDidReceiveResponse(const Value& connection, const Ref<NSHTTPURLResponse>& response) {
    assertMainThread();
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>()); d && response) d->received(*response);
}

void BLCloudDownload::connectionDidReceiveData(const Value& connection, const Ref<NSData>& data) {
    assertMainThread();
    // Null data becomes an empty block, which writes nothing and leaves the length as it was but
    // still posts the change notification.
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>())) d->wrote(data ? std::string_view(data->bytes()) : std::string_view());
}

void BLCloudDownload::connectionDidFinishLoading(const Value& connection) {
    assertMainThread();
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>())) d->finished();
}

void BLCloudDownload::connectionDidFailWithError(const Value& connection, const Ref<NSError>& error) {
    assertMainThread();
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>())) d->failed(error);
}

void registerCloudDownloadClass() {
    // The static makes the registration run once, however often create() calls this.
    static const bool done = [] {
        using D = BLCloudDownload;
        objc::ClassBuilder<D>("BLCloudDownload", "NSURLConnection")
            .method("initWithRequest:downloadPath:error:",
                    [](objc::Object* self, objc::SEL, objc::Args a) -> Value {
                        auto* d = dynamic_cast<D*>(self);
                        // A wrong receiver, too few arguments or a failed set-up answers nil, as
                        // an Objective-C initializer does; the reason, if there is one, is in the
                        // error slot.
                        if (!d || a.size() < 3 || !d->setUp(a[0].ref<NSURLRequest>(), a[1].str(), a[2].slot()))
                            return Value();
                        return Value(self);
                    })
            .method<&D::file>("file")
            .method<&D::downloadPath>("downloadPath")
            .method<&D::fullPath>("fullPath")
            .method<&D::setFullPath>("setFullPath:")
            .method<&D::fileName>("fileName")
            .method<&D::setFileName>("setFileName:")
            .method<&D::receivedLength>("receivedLength")
            .method<&D::setReceivedLength>("setReceivedLength:")
            .method<&D::expectedLength>("expectedLength")
            .method<&D::setExpectedLength>("setExpectedLength:")
            .method<&D::didSucceed>("didSucceed")
            .method<&D::setDidSucceed>("setDidSucceed:")
            .method<&D::shouldRetry>("shouldRetry")
            .method<&D::setShouldRetry>("setShouldRetry:")
            .method<&D::cancel>("cancel")
            .classMethod<&D::connectionDidReceiveResponse>("connection:didReceiveResponse:")
            .classMethod<&D::connectionDidReceiveData>("connection:didReceiveData:")
            .classMethod<&D::connectionDidFinishLoading>("connectionDidFinishLoading:")
            .classMethod<&D::connectionDidFailWithError>("connection:didFailWithError:");
        return true;
    }();
    (void)done;
}

}  // namespace bl
