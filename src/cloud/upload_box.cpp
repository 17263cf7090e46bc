// Box: a preflight asks whether the name is free, then one multipart POST
// carries the attributes and the file to the upload host. Box cannot take
// up a cut upload: it starts again. Its sha1 proves the copy.
#include "cloud/service.h"
#include "cloud/upload_steps.h"
#include "foundation/json.h"

namespace bl {

using objc::Value;

namespace {

// Names refused in a row before the upload gives up.
constexpr int kMostNamesRefused = 100;
constexpr const char* kBoundary = "brimlet-upload-7d3f0a91c2e4";

std::string contentURL() { return uploadHost("box.upload") + "/api/2.0/files/content"; }

// A name inside a quoted header parameter: no quote or line break ends it.
std::string quotedName(std::string name) {
    for (char& c : name)
        if (c == '"' || c == '\r' || c == '\n') c = '_';
    return name;
}

class BoxSteps final : public BLCloudUpload::Steps {
public:
    using Steps::Steps;

    UploadCheck::Kind check() const override { return UploadCheck::Kind::SHA1; }
    void begin() override {
        name_ = freeName();
        preflight();
    }

private:
    std::string attributes(bool withSize) const {
        auto parent = foundation::NSDictionary::create();
        parent->setObjectForKey(Value(target().folder), "id");
        auto a = foundation::NSDictionary::create();
        a->setObjectForKey(Value(name_), "name");
        a->setObjectForKey(Value(parent), "parent");
        if (withSize) a->setObjectForKey(Value(static_cast<unsigned long long>(size())), "size");
        return foundation::toJSON(Value(a));
    }

    // A taken name: the next free one is asked for.
    bool takeNextName() {
        if (++refused_ > kMostNamesRefused) return false;
        nameRefused(name_);
        name_ = freeName();
        preflight();
        return true;
    }

    void preflight() {
        auto r = request("OPTIONS", contentURL());
        r->setValueForHTTPHeaderField("application/json", "Content-Type");
        r->setHTTPBodyBytes(attributes(true));
        send(r, [this](const UploadAnswer& a) {
            if (a.status == 200) return upload();
            if (a.status == 409 && takeNextName()) return;
            unexpected(a);
        });
    }

    void upload() {
        const std::string b = kBoundary;
        std::string head = "--" + b + "\r\nContent-Disposition: form-data; name=\"attributes\"\r\n\r\n" +
                           attributes(false) + "\r\n--" + b +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + quotedName(name_) +
                           "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        auto r = request("POST", contentURL());
        r->setValueForHTTPHeaderField("multipart/form-data; boundary=" + b, "Content-Type");
        r->setHTTPBodyFile(std::move(head), realPath(), 0, size(), "\r\n--" + b + "--\r\n");
        send(r, [this](const UploadAnswer& a) {
            if (a.status == 409 && takeNextName()) return;
            Value entry, list = walkKeyPath(a.json(), "entries");
            if (auto* entries = list.as<foundation::NSArray>(); entries && entries->count())
                entry = entries->objectAtIndex(0);
            Value id = walkKeyPath(entry, "id"), name = walkKeyPath(entry, "name");
            Value bytes = walkKeyPath(entry, "size"), sha1 = walkKeyPath(entry, "sha1");
            if (a.status != 201 || !id.isString() || !name.isString() || !bytes.isNumber()) return unexpected(a);
            finished({name.str(), id.str(), bytes.toUInt()}, sha1.isString() ? sha1.str() : std::string());
        });
    }

    std::string name_;
    int refused_ = 0;
};

}  // namespace

std::unique_ptr<BLCloudUpload::Steps> makeBoxSteps(BLCloudUpload& upload) { return std::make_unique<BoxSteps>(upload); }

}  // namespace bl
