#pragma once
// One row of a folder list, made from an entry record: [name, modified,
// size] for a folder, plus the revision and optionally the file's own
// download address for a file; a file whose name is not the only one of
// its kind in the folder carries its id as well.
#include <optional>
#include <string>

#include "finder/lf_finder_entry.h"
#include "foundation/compact_store.h"

namespace bl {

class BLCloudEntry : public finder::LFFinderEntry {
public:
    BLCloudEntry() = default;
    static objc::Ref<BLCloudEntry> create(const objc::Value& record);
    // The same from a record's fields where a listing holds it compactly:
    // the record itself is never made.
    static objc::Ref<BLCloudEntry> create(const foundation::PlainField* fields, std::size_t count);

    // `initWithCloudData:`.
    void initWithCloudData(const objc::Value& record);
    // Hands the date and size to the library once, then lets go of them.
    void loadData() override;
    // The download address, or nil.
    objc::Value fileURI() const;
    // The file's id where its record carries one, otherwise empty: the
    // name alone then tells the file apart in its folder.
    const std::string& identifier() const { return identifier_; }

    std::string description() const override { return "<BLCloudEntry " + displayName_ + ">"; }

private:
    // Reads a record of `count` fields, field i being `at(i)`: name, date,
    // then a file's size, revision, address and id.
    template <class FieldAt>
    void readRecord(std::size_t count, const FieldAt& at);

    objc::Ref<foundation::NSDate> tFileDate_;
    objc::Value tFileSize_;
    objc::Value fileURI_;
    std::string identifier_;
    bool handedOver_ = false;
};

// The size that a folder list's entry gives for its file; none for a size
// of 0 or none at all, which some services list for files they cannot
// measure.
std::optional<unsigned long> listedSize(finder::LFFinderEntry& entry);

void registerCloudEntryClass();

}  // namespace bl
