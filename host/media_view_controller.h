#pragma once
// MediaViewController: the host's viewer of attachment media. Extensions use
// only its class operation that tells where an attachment's file is kept.
#include <string>

#include "objc/nsobject.h"

namespace host {

class MediaViewController : public objc::NSObject {
public:
    // `pathToAttachment:`: the device path of the host's file for a file
    // wrapper; empty for anything that is not one of the host's wrappers.
    static std::string pathToAttachment(const objc::Value& wrapper);
};

void registerMediaViewControllerClass();

}  // namespace host
