// Dropbox: the file goes in pieces to a chunked-upload session, whose
// offset says what arrived, and a commit names it; the service picks a free
// name ("name (1).ext") since nothing is overwritten.
#include <algorithm>

#include "cloud/service.h"
#include "cloud/upload_steps.h"
#include "cloud/url_text.h"

namespace bl {

using objc::Value;

namespace {

// 4 MiB: a file of 10 MiB goes as pieces of 4, 4 and 2.
constexpr std::uint64_t kPiece = 4u << 20;
// Corrections of the offset in a row before the session is given up.
constexpr int kMostCorrections = 3;

class DropboxSteps final : public BLCloudUpload::Steps {
public:
    using Steps::Steps;

    bool resumable() const override { return true; }
    void begin() override {
        // With the id empty, chunkURL() adds no query, and so the first piece opens a new session.
        uploadId_.clear();
        offset_ = 0;
        sendPiece();
    }
    bool resume() override {
        // Without an id there is no session to ask, and false tells the caller that nothing was
        // sent.
        if (uploadId_.empty()) return false;
        ask();
        return true;
    }

private:
    std::string chunkURL() const {
        std::string url = uploadHost("dropbox.content") + "/1/chunked_upload";
        if (!uploadId_.empty())
            url += "?upload_id=" + escapeQueryValue(uploadId_) + "&offset=" + std::to_string(offset_);
        return url;
    }

    void sendPiece() {
        // The commit needs an id, so an empty file still sends one piece of no bytes first to get
        // one.
        if (!uploadId_.empty() && offset_ >= size()) return commit();
        auto r = request("PUT", chunkURL());
        r->setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
        r->setHTTPBodyFile("", realPath(), offset_, std::min(kPiece, size() - offset_));
        send(r, [this](const UploadAnswer& a) { pieceAnswered(a, false); });
    }

    // An empty piece at the offset known: the session answers with its own.
    void ask() {
        auto r = request("PUT", chunkURL());
        r->setHTTPBodyBytes("");
        send(r, [this](const UploadAnswer& a) { pieceAnswered(a, true); });
    }

    void pieceAnswered(const UploadAnswer& a, bool asked) {
        Value j = a.json();
        Value id = walkKeyPath(j, "upload_id"), offset = walkKeyPath(j, "offset");
        // The sign is checked before toUInt() is used below, since a negative offset could turn
        // into a huge one.
        const bool told = id.isString() && !id.str().empty() && offset.isNumber() && offset.toInt() >= 0;
        if (told && (a.status == 200 || a.status == 400) && offset.toUInt() <= size()) {
            // A 400 that carries an offset corrects ours and is followed. Three such answers in a
            // row to pieces are accepted and the fourth ends in unexpected(). A 200, or an answer
            // to ask(), sets the count back to 0.
            corrections_ = a.status == 400 && !asked ? corrections_ + 1 : 0;
            if (corrections_ <= kMostCorrections) {
                uploadId_ = id.str();
                // The session's offset counts, not the number of bytes sent, so a piece that
                // arrived in part goes on from where it broke off.
                offset_ = offset.toUInt();
                return sendPiece();
            }
        }
        unexpected(a);
    }

    void commit() {
        std::string path = target().folder;
        // Both "/Pics" and "/Pics/" lead to "/Pics/a.jpg".
        if (path.empty() || path.back() != '/') path += '/';
        path += wantedName();
        auto r = request("POST", uploadHost("dropbox.content") + "/1/commit_chunked_upload/dropbox" + escapePath(path));
        r->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        r->setHTTPBodyBytes(formBody({{"upload_id", uploadId_}, {"overwrite", "false"}}));
        send(r, [this](const UploadAnswer& a) {
            Value j = a.json();
            Value path = walkKeyPath(j, "path"), bytes = walkKeyPath(j, "bytes");
            if (a.status != 200 || !path.isString() || !bytes.isNumber()) return unexpected(a);
            BLUploadedItem item;
            item.id = path.str();
            // The name comes from the answered path, as the service may have changed it: "/Pics/a
            // (1).jpg" gives "a (1).jpg". Without a slash rfind gives npos, and npos + 1 is 0, so
            // the whole text is the name.
            item.name = item.id.substr(item.id.rfind('/') + 1);
            item.size = bytes.toUInt();
            finished(std::move(item), {});
        });
    }

    std::string uploadId_;
    std::uint64_t offset_ = 0;
    int corrections_ = 0;
};

}  // namespace

std::unique_ptr<BLCloudUpload::Steps> makeDropboxSteps(BLCloudUpload& upload) {
    return std::make_unique<DropboxSteps>(upload);
}

}  // namespace bl
