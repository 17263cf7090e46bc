#pragma once
// Reference-typed containers and data of the property-list value model.
// Containers are mutable and shared by reference: two holders of one
// NSMutableDictionary see each other's changes, as on the device.
#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/compact_store.h"
#include "objc/nsobject.h"
#include "objc/value.h"

namespace foundation {

using objc::Ref;
using objc::Value;

class NSArray : public objc::NSObject {
public:
    NSArray() = default;
    explicit NSArray(std::vector<Value> items) : items_(std::move(items)) {}
    // An array whose elements stay in `store` until asked for; it turns
    // into a plain one on the first change or request for all elements.
    explicit NSArray(std::unique_ptr<ArrayStore> store);
    ~NSArray() override;
    static Ref<NSArray> create(std::vector<Value> items = {}) { return objc::make<NSArray>(std::move(items)); }
    static Ref<NSArray> create(std::unique_ptr<ArrayStore> store) { return objc::make<NSArray>(std::move(store)); }

    std::size_t count() const;
    Value objectAtIndex(std::size_t i) const;
    void addObject(const Value& v) { items().push_back(v); }
    void insertObjectAtIndex(const Value& v, std::size_t i);
    void removeObjectAtIndex(std::size_t i);
    void removeAllObjects() { items().clear(); }
    std::vector<Value>& items() { return plainItems(); }
    const std::vector<Value>& items() const { return plainItems(); }
    std::string description() const override;

    // True while the elements are still held compactly.
    bool isCompact() const;
    // Calls visit(value, store, i) for each element in order: with the
    // element when it is a value (or was made already), else with the store
    // that holds it. Stops at the first false.
    template <class F>
    bool forEachElement(F&& visit) const;
    // The store behind a compact array, or none; what it holds outlives the
    // array's turning plain for as long as this is kept.
    std::shared_ptr<const ArrayStore> keepStore() const;

private:
    struct Compact;
    std::vector<Value>& plainItems() const;
    bool compactNow() const;

    mutable std::vector<Value> items_;
    std::unique_ptr<Compact> compact_;
};

// Set up once, before the array is shared; the lock guards the store and
// the elements made from it until the array turns plain.
struct NSArray::Compact {
    std::shared_ptr<const ArrayStore> store;
    std::vector<Value> made;  // elements asked for, by position; empty until then
    std::mutex mutex;
    std::atomic<bool> plain{false};
};

inline bool NSArray::compactNow() const { return compact_ && !compact_->plain.load(std::memory_order_acquire); }

template <class F>
bool NSArray::forEachElement(F&& visit) const {
    if (compactNow()) {
        std::lock_guard<std::mutex> g(compact_->mutex);
        if (compact_->store) {
            const ArrayStore& store = *compact_->store;
            const auto& made = compact_->made;
            for (std::size_t i = 0, n = store.count(); i < n; ++i) {
                const Value* v = i < made.size() && !made[i].isNil() ? &made[i] : nullptr;
                if (!visit(v, v ? nullptr : &store, i)) return false;
            }
            return true;
        }
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!visit(&items_[i], static_cast<const ArrayStore*>(nullptr), i)) return false;
    return true;
}

// Keys are strings, kept in order so that written files are stable.
class NSDictionary : public objc::NSObject {
public:
    using Map = std::map<std::string, Value, std::less<>>;
    NSDictionary() = default;
    explicit NSDictionary(Map m) : map_(std::move(m)) {}
    // A dictionary of texts whose pairs stay in `pairs` until it changes or
    // someone asks for the whole map.
    explicit NSDictionary(std::unique_ptr<const TextPairs> pairs);
    ~NSDictionary() override;
    static Ref<NSDictionary> create(Map m = {}) { return objc::make<NSDictionary>(std::move(m)); }
    static Ref<NSDictionary> create(std::unique_ptr<const TextPairs> pairs) {
        return objc::make<NSDictionary>(std::move(pairs));
    }

    std::size_t count() const;
    Value objectForKey(std::string_view key) const;
    bool contains(std::string_view key) const;
    void setObjectForKey(const Value& v, std::string_view key);  // nil removes
    void removeObjectForKey(std::string_view key);
    Map& map() { return plainMap(); }
    const Map& map() const { return plainMap(); }
    std::string description() const override;

    // True while the pairs are still held compactly.
    bool isCompact() const;
    // Calls visit(key, value, text) for each pair in key order: with the
    // value when the dictionary is plain, else with its text. Stops at the
    // first false.
    template <class F>
    bool forEachPair(F&& visit) const;
    // The pairs behind a compact dictionary, or none; they outlive its
    // turning plain for as long as this is kept.
    std::shared_ptr<const TextPairs> keepPairs() const;
    // Puts the texts of `pairs` (keys in rising byte order) under their
    // keys, as setObjectForKey would one by one; a compact dictionary, or
    // an empty one, stays compact.
    void mergeTexts(const TextPairs& pairs);

private:
    struct Compact;
    Map& plainMap() const;
    std::shared_ptr<const TextPairs> compactPairs() const;

    mutable Map map_;
    std::unique_ptr<Compact> compact_;
};

// Set up once, before the dictionary is shared; the lock guards the pairs
// until it turns plain.
struct NSDictionary::Compact {
    std::shared_ptr<const TextPairs> pairs;
    std::mutex mutex;
    std::atomic<bool> plain{false};
};

inline std::shared_ptr<const TextPairs> NSDictionary::compactPairs() const {
    if (!compact_ || compact_->plain.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard<std::mutex> g(compact_->mutex);
    return compact_->pairs;
}

template <class F>
bool NSDictionary::forEachPair(F&& visit) const {
    if (std::shared_ptr<const TextPairs> pairs = compactPairs()) {
        for (std::size_t i = 0, n = pairs->count(); i < n; ++i)
            if (!visit(pairs->key(i), static_cast<const Value*>(nullptr), pairs->value(i))) return false;
        return true;
    }
    for (const auto& [key, value] : map_)
        if (!visit(std::string_view(key), &value, std::string_view())) return false;
    return true;
}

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
