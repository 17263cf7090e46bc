#pragma once
// An item's shared link, as the folder list's swipe and an uploaded file
// ask for it: the service's link address (a folder's own where it has one),
// method and body, and the link at the service's key path of the answer.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/http/url_request.h"

namespace bl {

// The request for the item of the service's identifier `id` (Dropbox's:
// its escaped path), without its token.
objc::Ref<foundation::NSMutableURLRequest> sharedLinkRequest(long service, const std::string& id, bool isFolder);

// The link of a 200 answer's body; none when it holds no web address (only
// such a link goes into a message, not a script or a local file).
std::optional<std::string> sharedLinkOfReply(long service, std::string_view body);

}  // namespace bl
