#pragma once
// The balloon menu of attachment sources and what each of its buttons opens.
#include <string>

#include "objc/runtime.h"

namespace bl {

objc::IMP showAttachmentOptionsIMP();
objc::IMP selectAttachmentOptionIMP();

// "(%@)" around the host's "MULTI_FILE" wording filled with the count.
std::string attachmentCounterTitle(std::int64_t count);

}  // namespace bl
