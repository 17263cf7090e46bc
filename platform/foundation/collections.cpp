#include "foundation/collections.h"

#include <cstdio>
#include <ctime>

#include "objc/class_builder.h"
#include "objc/format.h"

namespace foundation {

void NSArray::insertObjectAtIndex(const Value& v, std::size_t i) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(i, items_.size())), v);
}
void NSArray::removeObjectAtIndex(std::size_t i) {
    if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}
std::string NSArray::description() const {
    std::string s = "(";
    for (std::size_t i = 0; i < items_.size(); ++i) s += (i ? ", " : "") + objc::describe(items_[i]);
    return s + ")";
}

Value NSDictionary::objectForKey(std::string_view key) const {
    auto it = map_.find(key);
    return it == map_.end() ? Value() : it->second;
}
void NSDictionary::setObjectForKey(const Value& v, std::string_view key) {
    if (v.isNil()) {
        removeObjectForKey(key);
        return;
    }
    auto it = map_.find(key);
    if (it != map_.end())
        it->second = v;
    else
        map_.emplace(std::string(key), v);
}
void NSDictionary::removeObjectForKey(std::string_view key) {
    auto it = map_.find(key);
    if (it != map_.end()) map_.erase(it);
}
std::string NSDictionary::description() const {
    std::string s = "{";
    bool first = true;
    for (auto& [k, v] : map_) {
        s += (first ? "" : "; ") + k + " = " + objc::describe(v);
        first = false;
    }
    return s + "}";
}

std::string NSData::description() const { return "<" + std::to_string(bytes_.size()) + " bytes>"; }

std::string NSDate::description() const {
    std::time_t t = static_cast<std::time_t>(timeIntervalSince1970());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

bool plistEqual(const Value& a, const Value& b) {
    auto* aa = a.as<NSArray>();
    auto* ba = b.as<NSArray>();
    if (aa || ba) {
        if (!aa || !ba || aa->count() != ba->count()) return false;
        for (std::size_t i = 0; i < aa->count(); ++i)
            if (!plistEqual(aa->items()[i], ba->items()[i])) return false;
        return true;
    }
    auto* ad = a.as<NSDictionary>();
    auto* bd = b.as<NSDictionary>();
    if (ad || bd) {
        if (!ad || !bd || ad->count() != bd->count()) return false;
        for (auto& [k, v] : ad->map()) {
            auto it = bd->map().find(k);
            if (it == bd->map().end() || !plistEqual(v, it->second)) return false;
        }
        return true;
    }
    auto* adata = a.as<NSData>();
    auto* bdata = b.as<NSData>();
    if (adata || bdata) return adata && bdata && adata->bytes() == bdata->bytes();
    auto* adate = a.as<NSDate>();
    auto* bdate = b.as<NSDate>();
    if (adate || bdate)
        return adate && bdate && adate->timeIntervalSinceReferenceDate() == bdate->timeIntervalSinceReferenceDate();
    return a == b;
}

Value plistDeepCopy(const Value& v) {
    if (auto* a = v.as<NSArray>()) {
        auto out = NSArray::create();
        out->items().reserve(a->count());
        for (auto& x : a->items()) out->addObject(plistDeepCopy(x));
        return out;
    }
    if (auto* d = v.as<NSDictionary>()) {
        auto out = NSDictionary::create();
        for (auto& [k, x] : d->map()) out->map().emplace(k, plistDeepCopy(x));
        return out;
    }
    return v;
}

void registerCollectionClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<NSArray>("NSArray", "NSObject")
        .method<&NSArray::count>("count")
        .method<&NSArray::objectAtIndex>("objectAtIndex:")
        .method<&NSArray::addObject>("addObject:")
        .method("lastObject", [](Object* self, SEL, Args) {
            auto* a = dynamic_cast<NSArray*>(self);
            return a && a->count() ? a->items().back() : Value();
        })
        .method("firstObject", [](Object* self, SEL, Args) {
            auto* a = dynamic_cast<NSArray*>(self);
            return a && a->count() ? a->items().front() : Value();
        });
    objc::ClassBuilder<NSArray>("NSMutableArray", "NSArray");
    objc::ClassBuilder<NSDictionary>("NSDictionary", "NSObject")
        .method<&NSDictionary::count>("count")
        .method("objectForKey:", [](Object* self, SEL, Args a) {
            auto* d = dynamic_cast<NSDictionary*>(self);
            return d && !a.empty() ? d->objectForKey(a[0].str()) : Value();
        })
        .method("setObject:forKey:", [](Object* self, SEL, Args a) {
            if (auto* d = dynamic_cast<NSDictionary*>(self); d && a.size() >= 2) d->setObjectForKey(a[0], a[1].str());
            return Value();
        });
    objc::ClassBuilder<NSDictionary>("NSMutableDictionary", "NSDictionary");
    objc::ClassBuilder<NSData>("NSData", "NSObject").method<&NSData::length>("length");
    objc::ClassBuilder<NSDate>("NSDate", "NSObject")
        .method<&NSDate::timeIntervalSinceReferenceDate>("timeIntervalSinceReferenceDate")
        .method<&NSDate::timeIntervalSince1970>("timeIntervalSince1970");
}

}  // namespace foundation
