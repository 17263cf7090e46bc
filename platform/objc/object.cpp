#include "objc/object.h"

#include "objc/object_extras.h"
#include "objc/runtime.h"

namespace objc {

Object* WeakControl::lock() noexcept {
    std::lock_guard<std::mutex> g(mutex_);
    if (object_ && object_->tryRetain()) return object_;
    return nullptr;
}

void WeakControl::clear() noexcept {
    std::lock_guard<std::mutex> g(mutex_);
    object_ = nullptr;
}

Object::Object() = default;

Object::~Object() {
    if (auto* w = weak_.load(std::memory_order_acquire)) {
        w->clear();
        w->release();
    }
    delete extras_.load(std::memory_order_acquire);
}

void Object::release() const noexcept {
    if (immortal_) return;
    // The last reference to an object that no weak reference watches: no
    // other thread can reach it any more, so no locked decrement is needed.
    // (Most values die this way: made, handed on, dropped.)
    if (refs_.load(std::memory_order_acquire) == 1 && !weak_.load(std::memory_order_acquire)) {
        delete this;
        return;
    }
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Clear weak references before the object starts to come apart, so
        // that no weak reference can reach a half-destroyed object.
        if (auto* w = weak_.load(std::memory_order_acquire)) w->clear();
        delete this;
    }
}

bool Object::tryRetain() const noexcept {
    long n = refs_.load(std::memory_order_relaxed);
    while (n > 0) {
        if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    }
    return immortal_;
}

Class* Object::isa() const {
    Class* c = isa_.load(std::memory_order_acquire);
    if (!c) {
        c = classForCppObject(this);
        isa_.store(c, std::memory_order_release);
    }
    return c;
}

WeakControl* Object::weakControl() const {
    WeakControl* w = weak_.load(std::memory_order_acquire);
    if (w) return w;
    auto* fresh = new WeakControl(const_cast<Object*>(this));
    if (weak_.compare_exchange_strong(w, fresh, std::memory_order_acq_rel)) return fresh;
    fresh->release();
    return w;
}

ObjectExtras& Object::extras() const {
    ObjectExtras* e = extras_.load(std::memory_order_acquire);
    if (e) return *e;
    auto* fresh = new ObjectExtras();
    if (extras_.compare_exchange_strong(e, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
    return *e;
}

}  // namespace objc
