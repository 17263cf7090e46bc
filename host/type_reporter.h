#pragma once
// MFTypeReporter: tells the uniform type identifier of an item from its file
// name. The host asks it by message send (`typeIdentifier`), so an
// extension may refine the answer.
#include <string>

#include "objc/nsobject.h"

namespace host {

class MFTypeReporter : public objc::NSObject {
public:
    MFTypeReporter() = default;
    explicit MFTypeReporter(std::string fileName) : fileName_(std::move(fileName)) {}
    // `reporterForFileName:`
    static objc::Ref<MFTypeReporter> reporterForFileName(const std::string& fileName);

    // The identifier: by extension, "public.data" for an unknown one, and
    // none without a file name.
    objc::Value typeIdentifier() const;
    const std::string& fileName() const { return fileName_; }

private:
    std::string fileName_;
};

void registerTypeReporterClass();

// The host's own way to ask: a message send, so that a replacement answers.
objc::Value typeIdentifierForFileName(const std::string& fileName);

}  // namespace host
