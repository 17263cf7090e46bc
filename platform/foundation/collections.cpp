/*
 * Implements the property-list containers, whose contents are either compact (an ArrayStore or a
 * block of TextPairs) or plain (a vector or map of values). Reads are answered from the form
 * present, while a change to an array or a single key first turns the container plain; mergeTexts
 * goes the other way and leaves a dictionary compact where it can. The change to plain happens
 * under the container's mutex, and a flag announces it once the plain contents are complete.
 * Comparison, deep copy and runtime registration build on these containers.
 */
#include "foundation/collections.h"

#include <cstdio>
#include <ctime>

#include "objc/class_builder.h"
#include "objc/format.h"

namespace foundation {

NSArray::NSArray(std::unique_ptr<ArrayStore> store) {
    // Without a store there is no Compact at all, and the array is a plain, empty one.
    if (!store) return;
    compact_ = std::make_unique<Compact>();
    compact_->store = std::move(store);
}

NSArray::~NSArray() = default;

bool NSArray::isCompact() const { return compactNow(); }

std::shared_ptr<const ArrayStore> NSArray::keepStore() const {
    if (!compactNow()) return nullptr;
    std::lock_guard<std::mutex> g(compact_->mutex);
    // The caller's reference keeps the store alive even if the array turns plain meanwhile, as
    // plainItems() lets go of its own reference only.
    return compact_->store;
}

std::size_t NSArray::count() const {
    if (compactNow()) {
        std::lock_guard<std::mutex> g(compact_->mutex);
        // Asked again under the lock: another thread may have turned the array plain since
        // compactNow() answered, and then items_ holds the contents.
        if (compact_->store) return compact_->store->count();
    }
    return items_.size();
}

Value NSArray::objectAtIndex(std::size_t i) const {
    if (compactNow()) {
        std::lock_guard<std::mutex> g(compact_->mutex);
        if (const auto& store = compact_->store) {
            if (i >= store->count()) return Value();
            // Made once, so that what a holder changes in it stays.
            auto& made = compact_->made;
            // Sized at the first access to an element, so an array that is only counted never pays
            // for it. A nil slot means that the element has not been made yet.
            if (made.empty()) made.resize(store->count());
            if (made[i].isNil()) made[i] = store->element(i);
            return made[i];
        }
    }
    return i < items_.size() ? items_[i] : Value();
}

std::vector<Value>& NSArray::plainItems() const {
    if (compactNow()) {
        std::lock_guard<std::mutex> g(compact_->mutex);
        if (compact_->store) {
            const ArrayStore& store = *compact_->store;
            auto& made = compact_->made;
            const std::size_t n = store.count();
            // Elements already handed out are moved over instead of made again, so a holder and
            // the array go on sharing the same objects.
            items_.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                items_.push_back(i < made.size() && !made[i].isNil() ? std::move(made[i]) : store.element(i));
            compact_->store.reset();
            // The swap frees the vector's memory; clear() would keep its capacity.
            std::vector<Value>().swap(made);
            // Set last and with release order, so that a thread that sees the flag with acquire
            // order also sees the finished items_.
            compact_->plain.store(true, std::memory_order_release);
        }
    }
    return items_;
}

void NSArray::insertObjectAtIndex(const Value& v, std::size_t i) {
    auto& items = plainItems();
    // An index past the end appends: with 3 items, index 10 inserts at 3.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(i, items.size())), v);
}
void NSArray::removeObjectAtIndex(std::size_t i) {
    auto& items = plainItems();
    // An index out of range removes nothing, though the array has turned plain by then.
    if (i < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
}
std::string NSArray::description() const {
    std::string s = "(";
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) s += (i ? ", " : "") + objc::describe(objectAtIndex(i));
    return s + ")";
}

NSDictionary::NSDictionary(std::unique_ptr<const TextPairs> pairs) {
    if (!pairs) return;
    compact_ = std::make_unique<Compact>();
    compact_->pairs = std::move(pairs);
}

NSDictionary::~NSDictionary() = default;

bool NSDictionary::isCompact() const { return compactPairs() != nullptr; }

std::shared_ptr<const TextPairs> NSDictionary::keepPairs() const { return compactPairs(); }

NSDictionary::Map& NSDictionary::plainMap() const {
    if (compact_ && !compact_->plain.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> g(compact_->mutex);
        // Tested again under the lock, since another thread may have done the conversion while
        // this one waited for it.
        if (const auto& pairs = compact_->pairs) {
            // The pairs are in key order, so the end of the map is always the right hint and no
            // insertion has to search.
            for (std::size_t i = 0, n = pairs->count(); i < n; ++i)
                map_.emplace_hint(map_.end(), std::string(pairs->key(i)), Value(pairs->value(i)));
            compact_->pairs.reset();
            compact_->plain.store(true, std::memory_order_release);
        }
    }
    return map_;
}

std::size_t NSDictionary::count() const {
    // The shared pointer keeps the block alive for the whole read, even if another thread turns
    // the dictionary plain.
    if (auto pairs = compactPairs()) return pairs->count();
    return map_.size();
}

bool NSDictionary::contains(std::string_view key) const {
    // An absent key shows as an index that is not below count().
    if (auto pairs = compactPairs()) return pairs->find(key) < pairs->count();
    return map_.find(key) != map_.end();
}

Value NSDictionary::objectForKey(std::string_view key) const {
    if (auto pairs = compactPairs()) {
        const std::size_t i = pairs->find(key);
        return i < pairs->count() ? Value(pairs->value(i)) : Value();
    }
    auto it = map_.find(key);
    return it == map_.end() ? Value() : it->second;
}
void NSDictionary::setObjectForKey(const Value& v, std::string_view key) {
    // Setting nil removes the key, so a nil value is not stored here.
    if (v.isNil()) {
        removeObjectForKey(key);
        return;
    }
    Map& map = plainMap();
    // Searching with the view first means that a std::string is built only for a new key.
    auto it = map.find(key);
    if (it != map.end()) it->second = v;
    else map.emplace(std::string(key), v);
}
void NSDictionary::removeObjectForKey(std::string_view key) {
    // Turns the dictionary plain even when the key turns out to be absent.
    Map& map = plainMap();
    auto it = map.find(key);
    if (it != map.end()) map.erase(it);
}

void NSDictionary::mergeTexts(const TextPairs& added) {
    std::shared_ptr<const TextPairs> old = compactPairs();
    if (!old && !map_.empty()) {
        // A plain map of texts alone turns into a block of texts too.
        auto texts = std::make_shared<TextPairs>();
        texts->reserve(map_.size(), 0);
        // One value that is not a text, or one that the block refuses, ends the attempt: the
        // dictionary stays plain and the added texts are set one by one.
        for (const auto& [k, v] : map_)
            if (!v.isString() || !texts->add(k, v.str())) {
                for (std::size_t i = 0, n = added.count(); i < n; ++i)
                    setObjectForKey(Value(added.value(i)), added.key(i));
                return;
            }
        old = std::move(texts);
    }
    // Both in key order: one pass, a new key's text replacing the old.
    auto merged = std::make_unique<TextPairs>();
    // An upper bound, as a key present on both sides is counted twice; shrink() follows once the
    // real size is known.
    merged->reserve((old ? old->count() : 0) + added.count(), (old ? old->textSize() : 0) + added.textSize());
    const std::size_t n = old ? old->count() : 0;
    std::size_t i = 0, k = 0;
    while (i < n || k < added.count()) {
        // When added is used up, the loop condition guarantees that i is still below n. Merging
        // b=2, c=9 into a=1, c=3 takes a from the old block, then b, then c=9, giving a=1, b=2,
        // c=9.
        if (k == added.count() || (i < n && old->key(i) < added.key(k))) {
            merged->add(old->key(i), old->value(i));
            ++i;
        } else {
            // Equal keys: the old pair is stepped over, so the key appears once, with the added
            // text.
            if (i < n && old->key(i) == added.key(k)) ++i;
            merged->add(added.key(k), added.value(k));
            ++k;
        }
    }
    merged->shrink();
    if (!compact_ || compact_->plain.load(std::memory_order_acquire)) {
        // Plain until now; what it held is in the merge.
        map_.clear();
        // map_ has to be empty by now: plainMap() later fills it with emplace_hint, which leaves
        // an existing key as it is, so an old text would win over a merged one.
        compact_ = std::make_unique<Compact>();
        compact_->pairs = std::move(merged);
        return;
    }
    std::lock_guard<std::mutex> g(compact_->mutex);
    // Readers that fetched the previous block keep it through their own shared pointer.
    compact_->pairs = std::move(merged);
}

std::string NSDictionary::description() const {
    std::string s = "{";
    bool first = true;
    // A null v means that the value is held as text and has to be wrapped first.
    forEachPair([&](std::string_view k, const Value* v, std::string_view text) {
        s.append(first ? "" : "; ").append(k).append(" = ").append(objc::describe(v ? *v : Value(text)));
        first = false;
        return true;
    });
    return s + "}";
}

std::string NSData::description() const { return "<" + std::to_string(bytes_.size()) + " bytes>"; }

std::string NSDate::description() const {
    std::time_t t = static_cast<std::time_t>(timeIntervalSince1970());
    std::tm tm{};
    // Converted as UTC, which is what makes the fixed +0000 in the format true. Fractions of a
    // second were dropped by the cast above.
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

bool plistEqual(const Value& a, const Value& b) {
    auto* aa = a.as<NSArray>();
    auto* ba = b.as<NSArray>();
    // Here and for the kinds below, one side being of the kind is enough to enter, so an array
    // against anything else is unequal and never reaches the final comparison.
    if (aa || ba) {
        if (!aa || !ba || aa->count() != ba->count()) return false;
        for (std::size_t i = 0; i < aa->count(); ++i)
            if (!plistEqual(aa->objectAtIndex(i), ba->objectAtIndex(i))) return false;
        return true;
    }
    auto* ad = a.as<NSDictionary>();
    auto* bd = b.as<NSDictionary>();
    if (ad || bd) {
        if (!ad || !bd || ad->count() != bd->count()) return false;
        // With equal counts it is enough that each key of a is in b with an equal value.
        // contains() is asked first so that a missing key is not taken for a nil value.
        return ad->forEachPair([&](std::string_view k, const Value* v, std::string_view text) {
            return bd->contains(k) && plistEqual(v ? *v : Value(text), bd->objectForKey(k));
        });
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
        auto& map = out->map();
        d->forEachPair([&](std::string_view k, const Value* x, std::string_view text) {
            map.emplace_hint(map.end(), std::string(k), x ? plistDeepCopy(*x) : Value(text));
            return true;
        });
        return out;
    }
    // Data, dates and simple values are returned as they are, so the copy shares such objects with
    // the original; only the containers are new.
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
        .method("lastObject",
                [](Object* self, SEL, Args) {
                    auto* a = dynamic_cast<NSArray*>(self);
                    // The count is tested first because count() - 1 would wrap around for an empty
                    // array.
                    return a && a->count() ? a->objectAtIndex(a->count() - 1) : Value();
                })
        .method("firstObject", [](Object* self, SEL, Args) {
            auto* a = dynamic_cast<NSArray*>(self);
            // Needs no such test: objectAtIndex(0) gives nil for an empty array.
            return a ? a->objectAtIndex(0) : Value();
        });
    // The mutable names use the same C++ class and add no methods of their own, as the base class
    // already carries the changing ones.
    objc::ClassBuilder<NSArray>("NSMutableArray", "NSArray");
    objc::ClassBuilder<NSDictionary>("NSDictionary", "NSObject")
        .method<&NSDictionary::count>("count")
        .method("objectForKey:",
                [](Object* self, SEL, Args a) {
                    auto* d = dynamic_cast<NSDictionary*>(self);
                    return d && !a.empty() ? d->objectForKey(a[0].str()) : Value();
                })
        .method("setObject:forKey:", [](Object* self, SEL, Args a) {
            // The arguments follow the selector: the object comes first, then the key.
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
