#include "cloud/cloud_entry.h"

#include "objc/class_builder.h"

namespace bl {

using objc::Value;

objc::Ref<BLCloudEntry> BLCloudEntry::create(const Value& record) {
    auto entry = objc::make<BLCloudEntry>();
    entry->initWithCloudData(record);
    return entry;
}

namespace {

// A field as the record made of it would hold it.
Value fieldValue(const foundation::PlainField& f) {
    using Kind = foundation::PlainField::Kind;
    switch (f.kind) {
        case Kind::Text:
            return Value(f.text);
        case Kind::Integer:
            return Value(f.integer);
        case Kind::Bool:
            return Value(f.integer != 0);
        case Kind::Date:
            return Value(foundation::NSDate::create(f.date));
    }
    return Value();
}

}  // namespace

template <class FieldAt>
void BLCloudEntry::readRecord(std::size_t count, const FieldAt& at) {
    displayName_ = at(0).str();
    tFileDate_ = at(1).template ref<foundation::NSDate>();
    if (count < 4) {
        isDir_ = true;
        accessory_ = 1;  // disclosure indicator
        return;
    }
    tFileSize_ = at(2);
    if (count >= 5) fileURI_ = at(4);
    if (count >= 6)
        if (Value id = at(5); id.isString() && !id.str().empty()) identifier_ = id.str();
}

objc::Ref<BLCloudEntry> BLCloudEntry::create(const foundation::PlainField* fields, std::size_t count) {
    auto entry = objc::make<BLCloudEntry>();
    entry->readRecord(count, [&](std::size_t i) { return i < count ? fieldValue(fields[i]) : Value(); });
    return entry;
}

void BLCloudEntry::initWithCloudData(const Value& record) {
    auto* fields = record.as<foundation::NSArray>();
    if (!fields) return;
    readRecord(fields->count(), [&](std::size_t i) { return fields->objectAtIndex(i); });
}

void BLCloudEntry::loadData() {
    // Asked again, there is nothing left to give: the library keeps what
    // it was given rather than having it cleared.
    if (handedOver_) return;
    // Set before the hand-over, so a call that comes back here during it returns at once.
    handedOver_ = true;
    fDateFSize(Value(tFileDate_), tFileSize_);
    tFileDate_.reset();
    tFileSize_ = Value();
}

Value BLCloudEntry::fileURI() const { return fileURI_.isString() ? fileURI_ : Value(); }

void registerCloudEntryClass() {
    objc::ClassBuilder<BLCloudEntry>("BLCloudEntry", "LFFinderEntry")
        .method("initWithCloudData:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* e = dynamic_cast<BLCloudEntry*>(self)) e->initWithCloudData(a.empty() ? Value() : a[0]);
                    return Value(self);
                })
        .method<&BLCloudEntry::loadData>("loadData")
        .method<&BLCloudEntry::fileURI>("fileURI");
}

std::optional<unsigned long> listedSize(finder::LFFinderEntry& entry) {
    // An entry hands its details over when its row is first shown.
    if (!entry.hasDetails()) entry.loadData();
    const Value size = entry.fileSize();
    std::uint64_t bytes = 0;
    if (size.isUnsigned()) bytes = size.toUInt();
    else if ((size.isInteger() || size.isReal()) && size.toInt() > 0) bytes = static_cast<std::uint64_t>(size.toInt());
    if (bytes == 0) return std::nullopt;
    return static_cast<unsigned long>(bytes);
}

}  // namespace bl
