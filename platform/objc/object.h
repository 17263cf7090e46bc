#pragma once
// Intrusive, thread-safe reference counting with strong and zeroing weak
// references. Every runtime-visible object derives from objc::Object.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace objc {

class Class;
class Object;
struct ObjectExtras;

// Shared between an object and its weak references; cleared when the object
// dies so a weak reference never dangles.
class WeakControl {
public:
    void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // Returns the object retained, or nullptr when it is gone or going.
    Object* lock() noexcept;
    void clear() noexcept;
    explicit WeakControl(Object* o) : object_(o) {}

private:
    std::atomic<long> refs_{1};
    std::mutex mutex_;
    Object* object_;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept;
    bool tryRetain() const noexcept;
    long retainCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

    // The runtime class; resolved from the C++ type on first use.
    Class* isa() const;
    void setIsa(Class* cls) { isa_.store(cls, std::memory_order_release); }

    WeakControl* weakControl() const;
    ObjectExtras& extras() const;

    // Immortal objects (class objects) ignore reference counting.
    void makeImmortal() { immortal_ = true; }

private:
    // A new object starts owned by its creator; make<T>() adopts that
    // reference, so temporary references made while it is being built
    // never see the count reach zero.
    mutable std::atomic<long> refs_{1};
    mutable std::atomic<Class*> isa_{nullptr};
    mutable std::atomic<WeakControl*> weak_{nullptr};
    mutable std::atomic<ObjectExtras*> extras_{nullptr};
    bool immortal_ = false;
};

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : p_(p) {
        if (p_) p_->retain();
    }
    Ref(const Ref& o) noexcept : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
    ~Ref() {
        if (p_) p_->release();
    }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    static Ref adopt(T* p) noexcept {
        Ref r;
        r.p_ = p;
        return r;
    }
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
    friend bool operator==(const Ref& a, const T* b) { return a.p_ == b; }

private:
    T* p_ = nullptr;
};

// A zeroing weak reference: seen as none once the object is gone.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(std::nullptr_t) {}
    WeakRef(T* p) { assign(p); }
    WeakRef(const Ref<T>& r) { assign(r.get()); }
    WeakRef(const WeakRef& o) : ctl_(o.ctl_), raw_(o.raw_) {
        if (ctl_) ctl_->retain();
    }
    WeakRef& operator=(const WeakRef& o) {
        WeakRef t(o);
        std::swap(ctl_, t.ctl_);
        std::swap(raw_, t.raw_);
        return *this;
    }
    WeakRef& operator=(T* p) {
        WeakRef t(p);
        return *this = t;
    }
    ~WeakRef() {
        if (ctl_) ctl_->release();
    }

    Ref<T> lock() const {
        if (!ctl_) return nullptr;
        Object* o = ctl_->lock();
        if (!o) return nullptr;
        return Ref<T>::adopt(raw_);
    }
    bool expired() const { return !lock(); }
    // Identity comparison without touching the object.
    bool refersTo(const T* p) const { return p && raw_ == p && !expired(); }

private:
    void assign(T* p) {
        if (!p) return;
        ctl_ = p->weakControl();
        ctl_->retain();
        raw_ = p;
    }
    WeakControl* ctl_ = nullptr;
    T* raw_ = nullptr;
};

template <class T, class... A>
Ref<T> make(A&&... args) {
    return Ref<T>::adopt(new T(std::forward<A>(args)...));
}

// Takes over the creator's reference of an object made with `new`.
template <class T>
Ref<T> adoptRef(T* p) {
    return Ref<T>::adopt(p);
}

template <class T, class U>
Ref<T> ref_cast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace objc
