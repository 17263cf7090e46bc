#pragma once
// Reference-typed containers and data of the property-list value model.
// Containers are mutable and shared by reference: two holders of one
// NSMutableDictionary see each other's changes, as on the device.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "objc/nsobject.h"
#include "objc/value.h"

namespace foundation {

using objc::Ref;
using objc::Value;

class NSArray : public objc::NSObject {
public:
    NSArray() = default;
    explicit NSArray(std::vector<Value> items) : items_(std::move(items)) {}
    static Ref<NSArray> create(std::vector<Value> items = {}) { return objc::make<NSArray>(std::move(items)); }

    std::size_t count() const { return items_.size(); }
    Value objectAtIndex(std::size_t i) const { return i < items_.size() ? items_[i] : Value(); }
    void addObject(const Value& v) { items_.push_back(v); }
    void insertObjectAtIndex(const Value& v, std::size_t i);
    void removeObjectAtIndex(std::size_t i);
    void removeAllObjects() { items_.clear(); }
    std::vector<Value>& items() { return items_; }
    const std::vector<Value>& items() const { return items_; }
    std::string description() const override;

private:
    std::vector<Value> items_;
};

// Keys are strings, kept in order so that written files are stable.
class NSDictionary : public objc::NSObject {
public:
    using Map = std::map<std::string, Value, std::less<>>;
    NSDictionary() = default;
    explicit NSDictionary(Map m) : map_(std::move(m)) {}
    static Ref<NSDictionary> create(Map m = {}) { return objc::make<NSDictionary>(std::move(m)); }

    std::size_t count() const { return map_.size(); }
    Value objectForKey(std::string_view key) const;
    bool contains(std::string_view key) const { return map_.find(key) != map_.end(); }
    void setObjectForKey(const Value& v, std::string_view key);  // nil removes
    void removeObjectForKey(std::string_view key);
    Map& map() { return map_; }
    const Map& map() const { return map_; }
    std::string description() const override;

private:
    Map map_;
};

class NSData : public objc::NSObject {
public:
    NSData() = default;
    explicit NSData(std::string bytes) : bytes_(std::move(bytes)) {}
    static Ref<NSData> create(std::string bytes = {}) { return objc::make<NSData>(std::move(bytes)); }
    std::size_t length() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }
    std::string description() const override;

private:
    std::string bytes_;  // raw bytes
};

// A point in time: seconds since 2001-01-01 00:00:00 UTC.
class NSDate : public objc::NSObject {
public:
    static constexpr double kUnixOffset = 978307200.0;
    NSDate() = default;
    explicit NSDate(double sinceReference) : t_(sinceReference) {}
    static Ref<NSDate> create(double sinceReference) { return objc::make<NSDate>(sinceReference); }
    static Ref<NSDate> fromUnix(double unixSeconds) { return create(unixSeconds - kUnixOffset); }
    double timeIntervalSinceReferenceDate() const { return t_; }
    double timeIntervalSince1970() const { return t_ + kUnixOffset; }
    std::string description() const override;

private:
    double t_ = 0;
};

// Deep equality of property-list values (containers compared by contents).
bool plistEqual(const Value& a, const Value& b);
// A deep copy: containers copied, scalars and other objects shared.
Value plistDeepCopy(const Value& v);

void registerCollectionClasses();

}  // namespace foundation
