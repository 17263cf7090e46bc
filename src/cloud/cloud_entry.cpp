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

objc::Ref<BLCloudEntry> BLCloudEntry::create(const foundation::PlainField* fields, std::size_t count) {
    auto entry = objc::make<BLCloudEntry>();
    if (count < 2) return entry;
    // As initWithCloudData reads a record: name, date, then a file's size,
    // revision, address and id.
    entry->displayName_ = fieldValue(fields[0]).str();
    if (fields[1].kind == foundation::PlainField::Kind::Date)
        entry->tFileDate_ = foundation::NSDate::create(fields[1].date);
    if (count < 4) {
        entry->isDir_ = true;
        entry->accessory_ = 1;  // disclosure indicator
        return entry;
    }
    entry->tFileSize_ = fieldValue(fields[2]);
    if (count >= 5) entry->fileURI_ = fieldValue(fields[4]);
    if (count >= 6 && fields[5].kind == foundation::PlainField::Kind::Text && !fields[5].text.empty())
        entry->identifier_ = std::string(fields[5].text);
    return entry;
}

void BLCloudEntry::initWithCloudData(const Value& record) {
    auto* fields = record.as<foundation::NSArray>();
    if (!fields) return;
    displayName_ = fields->objectAtIndex(0).str();
    tFileDate_ = fields->objectAtIndex(1).ref<foundation::NSDate>();
    if (fields->count() < 4) {
        isDir_ = true;
        accessory_ = 1;  // disclosure indicator
        return;
    }
    tFileSize_ = fields->objectAtIndex(2);
    if (fields->count() >= 5) fileURI_ = fields->objectAtIndex(4);
    if (fields->count() >= 6)
        if (Value id = fields->objectAtIndex(5); id.isString() && !id.str().empty()) identifier_ = id.str();
}

void BLCloudEntry::loadData() {
    // Asked again, there is nothing left to give: the library keeps what
    // it was given rather than having it cleared.
    if (handedOver_) return;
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
