#pragma once
// One row of a folder list, made from an entry record: [name, modified,
// size] for a folder, plus the revision and optionally the file's own
// download address for a file.
#include <string>

#include "finder/lf_finder_entry.h"

namespace bl {

class BLCloudEntry : public finder::LFFinderEntry {
public:
    BLCloudEntry() = default;
    static objc::Ref<BLCloudEntry> create(const objc::Value& record);

    // `initWithCloudData:`.
    void initWithCloudData(const objc::Value& record);
    // Hands the date and size to the library once, then lets go of them.
    void loadData() override;
    // The download address, or nil.
    objc::Value fileURI() const;

    std::string description() const override { return "<BLCloudEntry " + displayName_ + ">"; }

private:
    objc::Ref<foundation::NSDate> tFileDate_;
    objc::Value tFileSize_;
    objc::Value fileURI_;
    bool handedOver_ = false;
};

void registerCloudEntryClass();

}  // namespace bl
