#include "cloud/shared_link.h"

#include <cctype>

#include "cloud/service.h"
#include "foundation/json.h"

namespace bl {

using objc::Value;

namespace {

bool isWebAddress(std::string_view text) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (text.size() <= scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[i])) == scheme[i];
        if (same) return true;
    }
    return false;
}

}  // namespace

objc::Ref<foundation::NSMutableURLRequest> sharedLinkRequest(long svc, const std::string& id, bool isFolder) {
    const BLCloudService& d = service[static_cast<std::size_t>(svc)];
    const std::string& format = d.folderLinkURLFormat && isFolder ? *d.folderLinkURLFormat : d.linkURLFormat;
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(fillTemplate(format, {Value(id)})));
    request->setHTTPMethod(d.linkMethod);
    if (d.linkBody) request->setHTTPBodyBytes(d.linkBody);
    return request;
}

std::optional<std::string> sharedLinkOfReply(long svc, std::string_view body) {
    const BLCloudService& d = service[static_cast<std::size_t>(svc)];
    Value link = walkKeyPath(foundation::parseJSON(body).valueOr({}), d.linkKeyPath);
    if (!link.isString() || !isWebAddress(link.str())) return std::nullopt;
    return link.str();
}

}  // namespace bl
