/*
 * The constructor makes the folder, fills it if asked and points the process-wide root at it; the
 * destructor puts the earlier root back, so nested instances must end in reverse order.
 */
#pragma once
// A fresh device root in a temporary folder for one test, removed after it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/device.h"

class TempDevice {
public:
    explicit TempDevice(bool populated) {
        char tmpl[] = "/tmp/brimlet-device-XXXXXX";
        const char* made = mkdtemp(tmpl);
        root_ = made ? made : "";
        if (populated) error_ = foundation::errorText(foundation::Device::populate(root_));
        // Read before setRoot, or the destructor would restore the temporary folder.
        previous_ = foundation::Device::root();
        foundation::Device::setRoot(root_);
    }
    ~TempDevice() {
        foundation::Device::setRoot(previous_);
        // Takes the error so that a failed removal doesn't throw out of the destructor.
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    const std::string& root() const { return root_; }
    const std::string& populateError() const { return error_; }

private:
    std::string root_;
    std::string previous_;
    std::string error_;
};
