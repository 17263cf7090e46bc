// SkyDrive: one PUT of the file under its name, the service choosing a
// free one; a cut upload starts again. The copy's size is asked for after.
#include "cloud/service.h"
#include "cloud/upload_steps.h"
#include "cloud/url_text.h"

namespace bl {

using objc::Value;

namespace {

class SkyDriveSteps final : public BLCloudUpload::Steps {
public:
    using Steps::Steps;

    void begin() override {
        auto r = request("PUT", uploadHost("skydrive.api") + "/v5.0/" + target().folder + "/files/" +
                                    escapePath(wantedName()) + "?overwrite=ChooseNewName");
        r->setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
        r->setHTTPBodyFile("", realPath(), 0, size());
        send(r, [this](const UploadAnswer& a) {
            Value j = a.json();
            Value id = walkKeyPath(j, "id"), name = walkKeyPath(j, "name");
            if ((a.status != 201 && a.status != 200) || !id.isString() || !name.isString()) return unexpected(a);
            verify(id.str(), name.str());
        });
    }

private:
    // The reply names the copy but not its size.
    void verify(const std::string& id, const std::string& name) {
        send(request("GET", uploadHost("skydrive.api") + "/v5.0/" + escapePath(id)),
             [this, id, name](const UploadAnswer& a) {
                 Value bytes = walkKeyPath(a.json(), "size");
                 if (a.status != 200 || !bytes.isNumber()) return unexpected(a);
                 finished({name, id, bytes.toUInt()}, {});
             });
    }
};

}  // namespace

std::unique_ptr<BLCloudUpload::Steps> makeSkyDriveSteps(BLCloudUpload& upload) {
    return std::make_unique<SkyDriveSteps>(upload);
}

}  // namespace bl
