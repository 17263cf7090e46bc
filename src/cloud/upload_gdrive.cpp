// Google Drive: a resumable session, then the bytes in pieces to its
// address; a 308 tells with its Range what has arrived, and a question with
// an empty body ("bytes */TOTAL") asks for it after a drop. The session is
// deleted on cancel. Its md5Checksum proves the copy.
#include <algorithm>
#include <charconv>

#include "cloud/service.h"
#include "cloud/upload_steps.h"
#include "foundation/http/url_connection.h"
#include "foundation/json.h"

namespace bl {

using objc::Value;

namespace {

// A multiple of 256 KiB, as the service wants its pieces.
constexpr std::uint64_t kPiece = 16u * 256 * 1024;
constexpr int kMostNamesRefused = 100;

// What a 308's "Range: bytes=0-LAST" says arrived; 0 without one.
std::optional<std::uint64_t> arrived(const std::string& range) {
    if (range.empty()) return 0;
    constexpr std::string_view unit = "bytes=0-";
    if (range.compare(0, unit.size(), unit) != 0) return std::nullopt;
    std::uint64_t last = 0;
    const char* end = range.data() + range.size();
    auto [p, ec] = std::from_chars(range.data() + unit.size(), end, last);
    // The number must run to the end of the header: "bytes=0-99x" is turned down, not read as 99.
    if (ec != std::errc() || p != end) return std::nullopt;
    // LAST is the index of a byte, not a count: "bytes=0-4194303" means 4194304 bytes.
    return last + 1;
}

// Drive writes fileSize as a string, so both a JSON number and decimal text are taken. "1024"
// gives 1024; "", "12a" and "-1" give nothing.
std::optional<std::uint64_t> number(const Value& v) {
    if (v.isNumber()) return v.toUInt();
    if (!v.isString()) return std::nullopt;
    std::uint64_t n = 0;
    const std::string& s = v.str();
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return n;
}

class GoogleDriveSteps final : public BLCloudUpload::Steps {
public:
    using Steps::Steps;

    UploadCheck::Kind check() const override { return UploadCheck::Kind::MD5; }
    bool resumable() const override { return true; }
    void begin() override {
        // The old session and its offset go together, since an offset has meaning only within its
        // session.
        session_.clear();
        offset_ = 0;
        name_ = freeName();
        open();
    }
    bool resume() override {
        if (session_.empty()) return false;
        auto r = request("PUT", session_);
        // The answer goes the same way as a piece's: a 308 sets the offset and sending goes on,
        // while a 200 or 201 means the file was already whole.
        r->setValueForHTTPHeaderField("bytes */" + std::to_string(size()), "Content-Range");
        r->setHTTPBodyBytes("");
        send(r, [this](const UploadAnswer& a) { pieceAnswered(a); });
        return true;
    }
    void cancel() override {
        // pieceAnswered() clears the address at the end, so a cancel after success sends no
        // DELETE.
        if (!session_.empty()) sendAside(request("DELETE", session_));
    }

private:
    void open() {
        auto parent = foundation::NSDictionary::create();
        parent->setObjectForKey(Value(target().folder), "id");
        auto meta = foundation::NSDictionary::create();
        meta->setObjectForKey(Value(name_), "title");
        meta->setObjectForKey(Value(foundation::NSArray::create({Value(parent)})), "parents");
        const std::string type = uploadMimeType(name_);
        meta->setObjectForKey(Value(type), "mimeType");
        auto r = request("POST", uploadHost("google.apis") + "/upload/drive/v2/files?uploadType=resumable");
        r->setValueForHTTPHeaderField("application/json; charset=UTF-8", "Content-Type");
        r->setValueForHTTPHeaderField(std::to_string(size()), "X-Upload-Content-Length");
        r->setValueForHTTPHeaderField(type, "X-Upload-Content-Type");
        r->setHTTPBodyBytes(foundation::toJSON(Value(meta)));
        send(r, [this](const UploadAnswer& a) {
            const std::string location = a.header("Location");
            // The session address gets the bearer token: only on the
            // service's own origin.
            const bool ownOrigin = foundation::originOf(location) == foundation::originOf(uploadHost("google.apis"));
            if (a.status == 200 && !location.empty() && ownOrigin) {
                session_ = location;
                return sendPiece();
            }
            // The folder holds that title already (which the service would
            // keep beside it): the next free one.
            if (a.status == 409 && ++refused_ <= kMostNamesRefused) {
                nameRefused(name_);
                name_ = freeName();
                return open();
            }
            unexpected(a);
        });
    }

    void sendPiece() {
        auto r = request("PUT", session_);
        const std::string total = std::to_string(size());
        // An empty file has no first and last byte to name, and offset_ + length - 1 would wrap
        // below zero, so the form without a range is sent.
        if (size() == 0) {
            r->setValueForHTTPHeaderField("bytes */0", "Content-Range");
            r->setHTTPBodyBytes("");
        } else {
            // Both ends of the range are inclusive. For 10485760 bytes at offset 4194304 the
            // header is "bytes 4194304-8388607/10485760", and the last piece, 2 MiB long, is
            // "bytes 8388608-10485759/10485760".
            const std::uint64_t length = std::min(kPiece, size() - offset_);
            r->setValueForHTTPHeaderField(
                "bytes " + std::to_string(offset_) + "-" + std::to_string(offset_ + length - 1) + "/" + total,
                "Content-Range");
            r->setValueForHTTPHeaderField(uploadMimeType(name_), "Content-Type");
            r->setHTTPBodyFile("", realPath(), offset_, length);
        }
        send(r, [this](const UploadAnswer& a) { pieceAnswered(a); });
    }

    void pieceAnswered(const UploadAnswer& a) {
        if (a.status == 308) {
            auto have = arrived(a.header("Range"));
            // A count above the size must not reach offset_, because size() - offset_ in
            // sendPiece() would wrap to a huge length.
            if (!have || *have > size() || (*have == size() && size() > 0 && offset_ == size())) return unexpected(a);
            // The service's count decides where the next piece starts. If 4194304 bytes were sent
            // and the Range ends at 2097151, the next piece starts at 2097152.
            offset_ = *have;
            return sendPiece();
        }
        Value j = a.json();
        Value id = walkKeyPath(j, "id"), title = walkKeyPath(j, "title");
        auto bytes = number(walkKeyPath(j, "fileSize"));
        Value md5 = walkKeyPath(j, "md5Checksum");
        // The id, title and size are required, while a missing md5Checksum is passed on below as
        // an empty text.
        if ((a.status != 200 && a.status != 201) || !id.isString() || !title.isString() || !bytes) return unexpected(a);
        session_.clear();
        finished({title.str(), id.str(), *bytes}, md5.isString() ? md5.str() : std::string());
    }

    std::string name_;
    std::string session_;
    std::uint64_t offset_ = 0;
    int refused_ = 0;
};

}  // namespace

std::unique_ptr<BLCloudUpload::Steps> makeGoogleDriveSteps(BLCloudUpload& upload) {
    return std::make_unique<GoogleDriveSteps>(upload);
}

}  // namespace bl
