#include "foundation/collections.h"

#include <bit>
#include <cstdio>
#include <ctime>

#include "objc/class_builder.h"
#include "objc/format.h"

namespace foundation {

NSArray::NSArray(std::unique_ptr<ArrayStore> store) {
    if (!store) return;
    compact_ = std::make_unique<Compact>();
    compact_->store = std::move(store);
}

NSArray::~NSArray() = default;

bool NSArray::isCompact() const { return compactNow(); }

std::shared_ptr<const ArrayStore> NSArray::keepStore() const {
    if (!compactNow()) return nullptr;
    std::lock_guard<std::mutex> g(compact_->mutex);
    return compact_->store;
}

std::size_t NSArray::count() const {
    if (compactNow()) {
        std::lock_guard<std::mutex> g(compact_->mutex);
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
            items_.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                items_.push_back(i < made.size() && !made[i].isNil() ? std::move(made[i]) : store.element(i));
            compact_->store.reset();
            std::vector<Value>().swap(made);
            compact_->plain.store(true, std::memory_order_release);
        }
    }
    return items_;
}

void NSArray::insertObjectAtIndex(const Value& v, std::size_t i) {
    auto& items = plainItems();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(i, items.size())), v);
}
void NSArray::removeObjectAtIndex(std::size_t i) {
    auto& items = plainItems();
    if (i < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
}
std::string NSArray::description() const {
    std::string s = "(";
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) s += (i ? ", " : "") + objc::describe(objectAtIndex(i));
    return s + ")";
}

bool PlainRecords::add(const PlainField& f) {
    if (starts_.empty() || fields_.size() - starts_.back() >= kMaxFields) return false;
    Slot s{};
    s.kind = static_cast<std::uint32_t>(f.kind) & 3;
    std::uint64_t bits = 0;
    switch (f.kind) {
        case PlainField::Kind::Text:
            bits = text_.size();
            if (f.text.size() >= (std::size_t{1} << 30)) return false;
            s.length = static_cast<std::uint32_t>(f.text.size()) & ((1u << 30) - 1);
            text_.append(f.text);
            break;
        case PlainField::Kind::Integer:
        case PlainField::Kind::Bool: bits = static_cast<std::uint64_t>(f.integer); break;
        case PlainField::Kind::Date: bits = std::bit_cast<std::uint64_t>(f.date); break;
    }
    s.bits[0] = static_cast<std::uint32_t>(bits);
    s.bits[1] = static_cast<std::uint32_t>(bits >> 32);
    fields_.push_back(s);
    return true;
}

void PlainRecords::reserve(std::size_t records, std::size_t fields) {
    starts_.reserve(records);
    fields_.reserve(fields);
}

void PlainRecords::shrink() {
    text_.shrink_to_fit();
    fields_.shrink_to_fit();
    starts_.shrink_to_fit();
}

std::size_t PlainRecords::fields(std::size_t i, PlainField* out) const {
    const std::size_t from = starts_[i], to = i + 1 < starts_.size() ? starts_[i + 1] : fields_.size();
    for (std::size_t k = from; k < to; ++k) {
        const Slot& s = fields_[k];
        PlainField& f = out[k - from];
        f.kind = static_cast<PlainField::Kind>(s.kind);
        const std::uint64_t bits = std::uint64_t{s.bits[1]} << 32 | s.bits[0];
        switch (f.kind) {
            case PlainField::Kind::Text: f.text = std::string_view(text_).substr(bits, s.length); break;
            case PlainField::Kind::Integer:
            case PlainField::Kind::Bool: f.integer = static_cast<std::int64_t>(bits); break;
            case PlainField::Kind::Date: f.date = std::bit_cast<double>(bits); break;
        }
    }
    return to - from;
}

Value PlainRecords::element(std::size_t i) const {
    PlainField f[kMaxFields];
    const std::size_t n = fields(i, f);
    std::vector<Value> items;
    items.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        switch (f[k].kind) {
            case PlainField::Kind::Text: items.emplace_back(f[k].text); break;
            case PlainField::Kind::Integer: items.emplace_back(f[k].integer); break;
            case PlainField::Kind::Bool: items.emplace_back(f[k].integer != 0); break;
            case PlainField::Kind::Date: items.emplace_back(NSDate::create(f[k].date)); break;
        }
    }
    return NSArray::create(std::move(items));
}

bool TextPairs::add(std::string_view key, std::string_view value) {
    if (!pairs_.empty() && !(this->key(pairs_.size() - 1) < key)) return false;
    const std::size_t at = text_.size();
    if (at + key.size() + value.size() > UINT32_MAX) return false;
    text_.append(key).append(value);
    pairs_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(key.size()),
                      static_cast<std::uint32_t>(value.size())});
    return true;
}

void TextPairs::reserve(std::size_t pairs, std::size_t bytes) {
    pairs_.reserve(pairs);
    text_.reserve(bytes);
}

void TextPairs::shrink() {
    text_.shrink_to_fit();
    pairs_.shrink_to_fit();
}

std::size_t TextPairs::find(std::string_view k) const {
    std::size_t lo = 0, hi = pairs_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (key(mid) < k) lo = mid + 1;
        else hi = mid;
    }
    return lo < pairs_.size() && key(lo) == k ? lo : pairs_.size();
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
        if (const auto& pairs = compact_->pairs) {
            for (std::size_t i = 0, n = pairs->count(); i < n; ++i)
                map_.emplace_hint(map_.end(), std::string(pairs->key(i)), Value(pairs->value(i)));
            compact_->pairs.reset();
            compact_->plain.store(true, std::memory_order_release);
        }
    }
    return map_;
}

std::size_t NSDictionary::count() const {
    if (auto pairs = compactPairs()) return pairs->count();
    return map_.size();
}

bool NSDictionary::contains(std::string_view key) const {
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
    if (v.isNil()) {
        removeObjectForKey(key);
        return;
    }
    Map& map = plainMap();
    auto it = map.find(key);
    if (it != map.end())
        it->second = v;
    else
        map.emplace(std::string(key), v);
}
void NSDictionary::removeObjectForKey(std::string_view key) {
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
    merged->reserve((old ? old->count() : 0) + added.count(), (old ? old->textSize() : 0) + added.textSize());
    const std::size_t n = old ? old->count() : 0;
    std::size_t i = 0, k = 0;
    while (i < n || k < added.count()) {
        if (k == added.count() || (i < n && old->key(i) < added.key(k))) {
            merged->add(old->key(i), old->value(i));
            ++i;
        } else {
            if (i < n && old->key(i) == added.key(k)) ++i;
            merged->add(added.key(k), added.value(k));
            ++k;
        }
    }
    merged->shrink();
    if (!compact_ || compact_->plain.load(std::memory_order_acquire)) {
        // Plain until now; what it held is in the merge.
        map_.clear();
        compact_ = std::make_unique<Compact>();
        compact_->pairs = std::move(merged);
        return;
    }
    std::lock_guard<std::mutex> g(compact_->mutex);
    compact_->pairs = std::move(merged);
}

std::string NSDictionary::description() const {
    std::string s = "{";
    bool first = true;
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
            if (!plistEqual(aa->objectAtIndex(i), ba->objectAtIndex(i))) return false;
        return true;
    }
    auto* ad = a.as<NSDictionary>();
    auto* bd = b.as<NSDictionary>();
    if (ad || bd) {
        if (!ad || !bd || ad->count() != bd->count()) return false;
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
            return a && a->count() ? a->objectAtIndex(a->count() - 1) : Value();
        })
        .method("firstObject", [](Object* self, SEL, Args) {
            auto* a = dynamic_cast<NSArray*>(self);
            return a ? a->objectAtIndex(0) : Value();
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
