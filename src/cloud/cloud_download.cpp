#include "cloud/cloud_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include "cloud/cache_name.h"
#include "cloud/download_digest.h"
#include "cloud/download_registry.h"
#include "finder/lf_client.h"
#include "foundation/collections.h"
#include "foundation/fd_io.h"
#include "foundation/main_thread.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"

namespace bl {

using finder::LFClient;
using finder::LFFileHandle;
using foundation::Failure;
using foundation::NSData;
using foundation::NSError;
using foundation::NSHTTPURLResponse;
using foundation::NSMutableURLRequest;
using foundation::NSURLConnection;
using foundation::NSURLRequest;
using foundation::Result;
using objc::Ref;
using objc::Value;

namespace {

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

// The platform's code for a file whose contents are not what they should be.
constexpr long kFileCorruptError = 259;

Ref<NSError> corruptError(const std::string& path, const char* description) {
    auto info = foundation::NSDictionary::create();
    info->setObjectForKey(Value(path), foundation::NSFilePathErrorKey);
    info->setObjectForKey(Value(description), foundation::NSLocalizedDescriptionKey);
    return NSError::create(foundation::NSCocoaErrorDomain, kFileCorruptError, info);
}

Ref<NSError> damagedError(const std::string& path) {
    return corruptError(path, "The downloaded file does not match the checksum of the file on the server.");
}

Ref<NSError> sizeError(const std::string& path) {
    return corruptError(path,
                        "The file on the server does not have the size its folder listed; it may have changed. "
                        "Refresh the folder and try again.");
}

Ref<NSError> asError(const Failure& failure, const std::string& path) {
    return foundation::makePosixError(failure.code ? failure.code : EIO, path);
}

Failure fromError(std::string what, const Ref<objc::Object>& error) {
    auto* e = dynamic_cast<NSError*>(error.get());
    const long long code = e && e->domain() == foundation::NSPOSIXErrorDomain ? e->code() : EIO;
    return Failure::fromErrno(std::move(what), static_cast<int>(code));
}

// Validators go into a request header as they are: visible characters and
// inner spaces only, nothing that could end the header, and short.
constexpr std::size_t kLongestValidator = 512;

bool usableValidator(std::string_view v) {
    if (v.empty() || v.size() > kLongestValidator || v.front() == ' ' || v.back() == ' ') return false;
    for (char c : v)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// What a resume of this answer's bytes may carry in If-Range: its strong
// entity tag, or else its modification date, once the answer was sent in a
// later second than that (a date whose second was not over yet may stand
// for two versions; dates are whole seconds, so a Date that differs is later).
std::string validatorOf(const NSHTTPURLResponse& response) {
    const std::string tag = response.valueForHTTPHeaderField("ETag");
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' && usableValidator(tag)) return tag;
    const std::string modified = response.valueForHTTPHeaderField("Last-Modified");
    const std::string sent = response.valueForHTTPHeaderField("Date");
    if (usableValidator(modified) && !sent.empty() && sent != modified) return modified;
    return {};
}

bool isEntityTag(std::string_view validator) { return !validator.empty() && validator.front() == '"'; }

// The file's bytes on the disk, then the file closed.
Result<void> syncAndClose(LFFileHandle& file, const std::string& path) {
    errno = 0;
    if (!file.synchronizeFile() || !file.closeFile())
        return Failure::fromErrno("cannot write " + path, errno ? errno : EIO);
    return {};
}

// One line, written whole or not at all: a validator cut short by a crash
// lacks its newline and is not taken.
Result<std::string> readValidator(const std::string& path) {
    Ref<objc::Object> error;
    auto file = LFClient::openFileAtPathModeError(path, "rb", &error);
    if (!file) return fromError("cannot open " + path, error);
    Ref<NSData> data = file->readDataToEndOfFile();
    file->closeFile();
    if (!data) return Failure{"cannot read " + path};
    std::string_view text = data->bytes();
    if (text.empty() || text.back() != '\n') return Failure{"no whole validator in " + path};
    text.remove_suffix(1);
    if (!usableValidator(text)) return Failure{"no usable validator in " + path};
    return std::string(text);
}

Result<void> writeValidator(const std::string& path, std::string_view validator) {
    Ref<objc::Object> error;
    auto file = LFClient::openFileAtPathModeError(path, "wb", &error);
    if (!file) return fromError("cannot create " + path, error);
    if (auto written = foundation::writeAll(file->fileDescriptor(), std::string(validator) + "\n"); !written)
        return written.error().withWhat("cannot write " + path);
    return syncAndClose(*file, path);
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

namespace {

// The folder of a destination (with its slash) and its name made a cache
// name: never one of the reserved folders, whatever the caller passed.
std::pair<std::string, std::string> splitDestination(std::string_view downloadPath) {
    const auto slash = downloadPath.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : downloadPath.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? downloadPath : downloadPath.substr(slash + 1);
    return {std::string(folder), cacheFileName(name)};
}

}  // namespace

std::string BLCloudDownload::partialPathFor(std::string_view downloadPath) {
    auto [folder, name] = splitDestination(downloadPath);
    return folder + std::string(kPartialFolder) + "/" + name;
}

std::string BLCloudDownload::validatorPathFor(std::string_view downloadPath) {
    auto [folder, name] = splitDestination(downloadPath);
    return folder + std::string(kPartialFolder) + "/" + std::string(kValidatorFolder) + "/" + name;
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
    foundation::assertMainThread("BLCloudDownload::setUp");
    if (error) *error = nullptr;
    if (!request || tries_ > 0 || registeredDownload(downloadPath)) return false;
    if (!LFClient::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(folderOf(downloadPath), true,
                                                                                   Value(), error))
        return false;
    request_ = request;
    downloadPath_ = downloadPath;
    partialPath_ = partialPathFor(downloadPath);
    validatorPath_ = validatorPathFor(downloadPath);
    if (!LFClient::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(folderOf(validatorPath_), true,
                                                                                   Value(), error))
        return false;
    digest_ = Digest::make(options_.checksum);
    if (auto opened = openPartial(); !opened) {
        foundation::setErrorSlot(error, asError(opened.error(), partialPath_));
        return false;
    }
    registerDownload(Ref<BLCloudDownload>(this));
    startTry();
    return true;
}

// Bytes left by an earlier download of the path are kept and continued
// when their validator is kept too; anything else starts an empty partial
// file, after the validator has gone, so that a crash never leaves one
// beside other bytes.
Result<void> BLCloudDownload::openPartial() {
    Ref<objc::Object> error;
    unsigned long have = 0;
    if (auto attrs = LFClient::attributesOfItemAtPathError(partialPath_, nullptr);
        attrs && attrs->objectForKey("NSFileType").str() == "NSFileTypeRegular")
        have = static_cast<unsigned long>(attrs->objectForKey("NSFileSize").toUInt());
    if (have > 0) {
        if (auto stored = readValidator(validatorPath_)) validator_ = std::move(*stored);
        else have = 0;
    }
    if (have > 0) {
        file_ = LFClient::openFileAtPathModeError(partialPath_, "ab+", &error);
        if (!file_) return fromError("cannot open " + partialPath_, error);
        if (digest_ && !digest_->updateFromFile(file_->fileDescriptor(), have)) {
            digest_->restart();
            have = 0;
        }
    }
    if (have == 0) {
        validator_.clear();
        LFClient::removeItemAtPathError(validatorPath_, nullptr);
        file_ = LFClient::openFileAtPathModeError(partialPath_, "wb", &error);
        if (!file_) return fromError("cannot open " + partialPath_, error);
    }
    receivedLength_ = have;
    return {};
}

void BLCloudDownload::startTry() {
    ++tries_;
    answered_ = false;
    announcedLength_.reset();
    // Without a validator nothing proves that the rest belongs to the same
    // version: the whole file is asked for again.
    offset_ = validator_.empty() ? 0 : receivedLength_;
    Ref<NSURLRequest> request = request_;
    if (offset_ > 0) {
        auto ranged = NSMutableURLRequest::copyOf(*request_);
        ranged->setValueForHTTPHeaderField("bytes=" + std::to_string(offset_) + "-", "Range");
        ranged->setValueForHTTPHeaderField(validator_, "If-Range");
        request = ranged;
    }
    // The download is its first try's connection; a resume needs a new one.
    // The class is the delegate; C++ handlers carry the same callbacks, so
    // that blocks go to the file without being copied.
    foundation::ConnectionHandlers handlers;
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

// The validator goes before the bytes: it never stands beside bytes of
// another answer.
Result<void> BLCloudDownload::restartPartial() {
    validator_.clear();
    LFClient::removeItemAtPathError(validatorPath_, nullptr);
    Ref<objc::Object> error;
    file_ = LFClient::openFileAtPathModeError(partialPath_, "wb", &error);
    if (!file_) return fromError("cannot empty " + partialPath_, error);
    if (digest_) digest_->restart();
    receivedLength_ = offset_ = flushedTo_ = 0;
    return {};
}

// A server that ignored If-Range but honoured Range would send the part of
// another version; its own validator tells.
bool BLCloudDownload::sameVersion(const NSHTTPURLResponse& response) const {
    const std::string said = response.valueForHTTPHeaderField(isEntityTag(validator_) ? "ETag" : "Last-Modified");
    return said.empty() || said == validator_;
}

void BLCloudDownload::received(const NSHTTPURLResponse& response) {
    if (ended_ || answered_) return;
    const long status = response.statusCode();
    const std::int64_t announced = response.expectedContentLength();
    std::optional<unsigned long> total;  // the whole file's length, as the answer says
    bool accepted = false;
    if (status == 200) {
        // A whole answer: earlier bytes go, and its validator is kept for a
        // resume.
        if (receivedLength_ > 0 || !validator_.empty())
            if (auto emptied = restartPartial(); !emptied) return end(asError(emptied.error(), downloadPath_), false);
        validator_ = validatorOf(response);
        // The empty file reaches the disk before the validator does.
        if (!validator_.empty() && file_->synchronizeFile()) {
            // Without a stored validator only this download resumes; a
            // later one starts over.
            if (!writeValidator(validatorPath_, validator_)) LFClient::removeItemAtPathError(validatorPath_, nullptr);
        }
        accepted = true;
        if (announced >= 0) total = static_cast<unsigned long>(announced);
    } else if (status == 206 && offset_ > 0) {
        auto range = contentRange(response.valueForHTTPHeaderField("Content-Range"));
        if (range && range->first == offset_ && sameVersion(response)) {
            accepted = true;
            if (range->total) total = *range->total;
            else if (announced > 0) total = offset_ + static_cast<unsigned long>(announced);
        }
    }
    if (!accepted) {
        stopTransfer();
        if (status == 401) shouldRetry_ = true;
        return failed(nullptr);
    }
    announcedLength_ = total;
    const std::optional<unsigned long>& listed = options_.listedSize;
    if (listed && total && *total > *listed) return refuseSize(false);
    // Progress follows the answer alone: without its length it stays at 0.
    expectedLength_ = total.value_or(0);
    answered_ = true;
}

void BLCloudDownload::refuseSize(bool keepPartial) { end(sizeError(downloadPath_), keepPartial); }

void BLCloudDownload::wrote(std::string_view block) {
    if (ended_ || !answered_) return;
    // A body that goes on past the listed size is not the listed file;
    // stopping here also bounds one that never ends.
    if (options_.listedSize && block.size() > *options_.listedSize - std::min(receivedLength_, *options_.listedSize))
        return refuseSize(false);
    if (auto written = foundation::writeAll(file_->fileDescriptor(), block); !written)
        return end(asError(written.error(), downloadPath_), false);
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
    if (!answered_ || (announcedLength_ && receivedLength_ != *announcedLength_))
        return failed(
            foundation::makeURLError(foundation::NSURLErrorNetworkConnectionLost, "The network connection was lost."));
    // Complete as the answer goes, yet short of the listed size: the bytes
    // may still be the start of the file, and stay for a resume.
    if (options_.listedSize && receivedLength_ != *options_.listedSize)
        return refuseSize(receivedLength_ < *options_.listedSize);
    if (digest_ && !digest_->matches()) return end(damagedError(downloadPath_), false);
    // Only complete, verified bytes that are on the disk get the name.
    if (auto closed = syncAndClose(*file_, downloadPath_); !closed)
        return end(asError(closed.error(), downloadPath_), false);
    file_ = nullptr;
    Ref<objc::Object> error;
    if (!LFClient::moveItemAtPathToPathError(partialPath_, downloadPath_, &error))
        return end(Ref<NSError>(dynamic_cast<NSError*>(error.get())), false);
    LFClient::removeItemAtPathError(validatorPath_, nullptr);
    didSucceed_ = true;
    Ref<BLCloudDownload> keep(this);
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
    // Bytes without a validator could never be continued.
    if (!keepPartial || receivedLength_ == 0 || validator_.empty()) {
        LFClient::removeItemAtPathError(validatorPath_, nullptr);
        LFClient::removeItemAtPathError(partialPath_, nullptr);
    }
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

void BLCloudDownload::cancel() {
    foundation::assertMainThread("BLCloudDownload::cancel");
    stopTransfer();
}

void BLCloudDownload::cancelByUser() {
    foundation::assertMainThread("BLCloudDownload::cancelByUser");
    Ref<BLCloudDownload> keep(this);
    stopTransfer();
    if (!ended_) end(nullptr, false);
}

void BLCloudDownload::connectionDidReceiveResponse(const Value& connection, const Ref<NSHTTPURLResponse>& response) {
    foundation::assertMainThread("BLCloudDownload::connectionDidReceiveResponse");
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>()); d && response) d->received(*response);
}

void BLCloudDownload::connectionDidReceiveData(const Value& connection, const Ref<NSData>& data) {
    foundation::assertMainThread("BLCloudDownload::connectionDidReceiveData");
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>()))
        d->wrote(data ? std::string_view(data->bytes()) : std::string_view());
}

void BLCloudDownload::connectionDidFinishLoading(const Value& connection) {
    foundation::assertMainThread("BLCloudDownload::connectionDidFinishLoading");
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>())) d->finished();
}

void BLCloudDownload::connectionDidFailWithError(const Value& connection, const Ref<NSError>& error) {
    foundation::assertMainThread("BLCloudDownload::connectionDidFailWithError");
    if (auto d = downloadOfConnection(connection.as<NSURLConnection>())) d->failed(error);
}

void registerCloudDownloadClass() {
    static const bool done = [] {
        using D = BLCloudDownload;
        objc::ClassBuilder<D>("BLCloudDownload", "NSURLConnection")
            .method("initWithRequest:downloadPath:error:",
                    [](objc::Object* self, objc::SEL, objc::Args a) -> Value {
                        auto* d = dynamic_cast<D*>(self);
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
            .classMethod<&D::connectionDidFailWithError>("connection:didFailWithError:")
            // The running downloads for a tool in the same process, whose
            // own copy of this code has a registry of its own.
            .classMethod("runningDownloads", [](objc::Object*, objc::SEL, objc::Args) {
                std::vector<Value> items;
                for (const auto& d : runningDownloads()) items.emplace_back(d);
                return Value(foundation::NSArray::create(std::move(items)));
            });
        return true;
    }();
    (void)done;
}

}  // namespace bl
