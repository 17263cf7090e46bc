#pragma once
// A download of one cloud file into a folder list's cache folder: a URL
// connection that writes what it receives into the file, announces each
// written block and its end, and lives in the process-wide download
// registry (one download per destination path) from set-up until its end
// has been announced. Nothing but the registry needs to keep it alive.
//
// The file under its own name always means "downloaded": bytes gather in a
// partial file (partialPath()) in a folder beside the cache files that no
// listed name can reach, and are flushed and renamed into place only when
// complete, of the listed size when the listing gave one, and, when a
// checksum was given, verified.
// Beside the partial file lies the validator of the answer its bytes came
// from (its entity tag, or else its modification date). A connection that
// drops midway is resumed with a range request that carries the validator
// in If-Range, up to kMaxTries tries in all; an answer without a validator
// is asked for again whole. After the last try the connection error is
// shown and the partial bytes stay with their validator, so that a later
// download of the same path continues from them; partial bytes without a
// validator are never continued. A refused or unexpected answer, a body
// longer than the listed size, a checksum that does not match, a file error
// or the user's cancel removes the partial file; a body that ends short of
// the listed size is refused with the partial bytes kept.
//
// Main thread only, as are the registry and the notifications.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/lf_file_handle.h"
#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/http/url_connection.h"
#include "foundation/result.h"

namespace finder {
class LFFinderEntry;
}

namespace bl {

// Posted on the default centre with the download as object: after each
// block written, and once at its end (completed, refused or failed; the
// download is still registered then).
inline constexpr const char* BLCloudDownloadDidChangeNotification = "BLCloudDownloadDidChange";
inline constexpr const char* BLCloudDownloadDidFinishNotification = "BLCloudDownloadDidFinish";

// What the whole file must hash to, when the listing says: Box's "sha1",
// Google Drive's "md5Checksum". Hexadecimal, either case.
struct BLDownloadChecksum {
    enum class Kind { None, SHA1, MD5 };
    Kind kind = Kind::None;
    std::string hex;
};

// What the listing says the download must give.
struct BLDownloadOptions {
    BLDownloadChecksum checksum;
    // The file's size in the listing; none (or 0) when it gave none.
    std::optional<unsigned long> listedSize = {};
};

class BLCloudDownload : public foundation::NSURLConnection {
public:
    using ErrorSlot = objc::Ref<objc::Object>*;

    using Options = BLDownloadOptions;

    // Tries of one download in all: the first request and its resumes.
    static constexpr int kMaxTries = 3;

    // `initWithRequest:downloadPath:error:`. Null when a download of the
    // path is registered already (no error) or when the folder or the
    // partial file cannot be made (the library's error in the slot).
    // Otherwise the download is registered and its transfer started.
    static objc::Ref<BLCloudDownload> create(const objc::Ref<foundation::NSURLRequest>& request,
                                             const std::string& downloadPath, ErrorSlot error, Options options = {});

    bool didSucceed() const { return didSucceed_; }
    void setDidSucceed(bool on) { didSucceed_ = on; }
    bool shouldRetry() const { return shouldRetry_; }
    void setShouldRetry(bool on) { shouldRetry_ = on; }
    // The open partial file; none once the download has ended.
    const objc::Ref<finder::LFFileHandle>& file() const { return file_; }
    const std::string& downloadPath() const { return downloadPath_; }
    const std::string& fullPath() const { return fullPath_; }
    void setFullPath(const std::string& path) { fullPath_ = path; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(const std::string& name) { fileName_ = name; }
    unsigned long receivedLength() const { return receivedLength_; }
    void setReceivedLength(unsigned long n) { receivedLength_ = n; }
    // The whole file's length when the answer announced it, otherwise 0.
    unsigned long expectedLength() const { return expectedLength_; }
    void setExpectedLength(unsigned long n) { expectedLength_ = n; }

    // receivedLength / expectedLength in single precision, within 0...1;
    // 0 while the length is unknown.
    float progressFraction() const;
    // Where the bytes gather until the file is complete.
    const std::string& partialPath() const { return partialPath_; }
    // The partial file of a destination: in the folder kPartialFolder next
    // to it, under the destination's name made a cache name.
    static std::string partialPathFor(std::string_view downloadPath);
    // Where the validator of that partial file is kept.
    static std::string validatorPathFor(std::string_view downloadPath);
    // Never a cache file name: one that begins with "%%" goes on with two
    // hexadecimal digits (an escaped "%", "/" or NUL), and "p" and "v" are
    // none. The validators' folder lies inside the partial files' one.
    static constexpr std::string_view kPartialFolder = "%%partial";
    static constexpr std::string_view kValidatorFolder = "%%validator";
    // Requests sent so far (1 until a resume).
    int tries() const { return tries_; }

    // Stops the transfer, the running try or a resume that waits; no
    // callback follows. Sent as "cancel" too.
    void cancel();
    // The user's tap on a downloading row: stops the transfer and fails with
    // no error (no alert, partial file removed, end announced, unregistered).
    // The same as "cancel" followed by connection:didFailWithError: with nil.
    void cancelByUser();

    // The class is the delegate of its connections; `connection` is a
    // download, or the connection of one of its resumes.
    static void connectionDidReceiveResponse(const objc::Value& connection,
                                             const objc::Ref<foundation::NSHTTPURLResponse>& response);
    static void connectionDidReceiveData(const objc::Value& connection, const objc::Ref<foundation::NSData>& data);
    static void connectionDidFinishLoading(const objc::Value& connection);
    static void connectionDidFailWithError(const objc::Value& connection, const objc::Ref<foundation::NSError>& error);

    BLCloudDownload() = default;
    ~BLCloudDownload() override;

    struct Digest;  // the running checksum, private to the implementation

private:
    friend void registerCloudDownloadClass();
    friend objc::Ref<BLCloudDownload> downloadOfConnection(foundation::NSURLConnection* connection);

    bool setUp(const objc::Ref<foundation::NSURLRequest>& request, const std::string& downloadPath, ErrorSlot error);
    foundation::Result<void> openPartial();
    void startTry();
    void scheduleResume();
    foundation::Result<void> restartPartial();
    bool sameVersion(const foundation::NSHTTPURLResponse& response) const;
    void refuseSize(bool keepPartial);
    void received(const foundation::NSHTTPURLResponse& response);
    void wrote(std::string_view block);
    void finished();
    void failed(const objc::Ref<foundation::NSError>& error);
    void end(const objc::Ref<foundation::NSError>& error, bool keepPartial);
    void stopTransfer();

    bool didSucceed_ = false;
    bool shouldRetry_ = false;
    objc::Ref<finder::LFFileHandle> file_;
    std::string downloadPath_;
    std::string fullPath_;
    std::string fileName_;
    unsigned long receivedLength_ = 0;
    unsigned long expectedLength_ = 0;

    objc::Ref<foundation::NSURLRequest> request_;  // as the caller made it
    std::string partialPath_;
    std::string validatorPath_;
    std::string validator_;                         // of the answer the partial bytes came from; empty when none
    std::optional<unsigned long> announcedLength_;  // the whole file's, as the running try's answer said
    Options options_;
    std::unique_ptr<Digest> digest_;
    objc::Ref<foundation::NSURLConnection> resume_;  // the running resume's connection
    std::uint64_t resumeTimer_ = 0;
    unsigned long offset_ = 0;     // bytes that the running try asked to skip
    unsigned long flushedTo_ = 0;  // bytes whose writing back has been started
    int tries_ = 0;
    bool answered_ = false;  // the running try's answer was accepted
    bool ended_ = false;
};

// The registry: the running download of a destination path, or none.
BLCloudDownload* registeredDownload(std::string_view downloadPath);
// Every running download, in the order they were set up.
std::vector<objc::Ref<BLCloudDownload>> runningDownloads();

// Registers BLCloudDownload with the runtime; create() does it too.
void registerCloudDownloadClass();

}  // namespace bl
