/*
 * Delivers named notifications to registered observers, synchronously on the posting thread. An
 * observer is either an object with a selector, held weakly, or a handler known by a token. The
 * mutex guards only the list of entries: posting takes a snapshot under it and calls out after
 * releasing it, so an observer may add, remove or post during a delivery. Because of that, removal
 * also marks the entry, and delivery looks at the mark before each call.
 */
#include "foundation/notification_center.h"

#include <algorithm>
#include <atomic>

#include "objc/class_builder.h"

namespace foundation {

using objc::Object;
using objc::WeakRef;

std::string NSNotification::description() const {
    return "NSNotification " + name_ + " object " + objc::className(object_.get());
}

namespace {
// What the block form hands back; removing it ends the registration.
class NotificationToken : public objc::NSObject {};
}  // namespace

// One registration, filled in before it joins the list; after that only `removed` changes.
// Snapshots can therefore read the other fields without the lock.
struct NSNotificationCenter::Entry {
    WeakRef<Object> observer;  // selector form
    // A strong reference: a block registration lasts until it is removed, even if the caller drops
    // the token.
    Ref<Object> token;         // block form
    objc::SEL selector = nullptr;
    Handler handler;
    std::string name;  // empty: any
    bool anySender = true;
    WeakRef<Object> sender;
    // Atomic because a post reads it without the mutex while another thread may be removing.
    std::atomic<bool> removed{false};

    bool isBlock() const { return static_cast<bool>(handler); }
    bool observerAlive() const { return isBlock() || !observer.expired(); }
    // Block entries are known by their token and selector entries by their observer, so one
    // removal path serves both.
    bool belongsTo(const Object* o) const { return isBlock() ? token.get() == o : observer.refersTo(o); }
    bool matchesSender(const Object* o) const {
        // A filtered sender that has died matches nothing any more.
        return anySender || (o && sender.refersTo(o));
    }
};

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter* center = [] {
        // Keeps its creation reference: lives as long as the process.
        return new NSNotificationCenter();
    }();
    return center;
}

void NSNotificationCenter::addObserverSelectorNameObject(Object* observer, objc::SEL selector, const std::string& name,
                                                         Object* object) {
    // Nothing checks for duplicates: an observer added twice is called twice.
    if (!observer || !selector) return;
    auto e = std::make_shared<Entry>();
    e->observer = observer;
    e->selector = selector;
    e->name = name;
    // Remembered apart from the weak reference, which alone could not tell "any sender" from a
    // sender that has died.
    e->anySender = object == nullptr;
    e->sender = object;
    std::lock_guard<std::mutex> g(mutex_);
    entries_.push_back(std::move(e));
}

Ref<Object> NSNotificationCenter::addObserverForName(const std::string& name, Object* object, Handler handler) {
    // An empty handler would make isBlock() false and turn this into a selector entry without an
    // observer.
    if (!handler) return nullptr;
    auto e = std::make_shared<Entry>();
    e->token = objc::make<NotificationToken>();
    e->handler = std::move(handler);
    e->name = name;
    e->anySender = object == nullptr;
    e->sender = object;
    Ref<Object> token = e->token;
    std::lock_guard<std::mutex> g(mutex_);
    entries_.push_back(std::move(e));
    return token;
}

// An empty name and a null object act as wildcards, so this ends all registrations of the
// observer.
void NSNotificationCenter::removeObserver(Object* observer) { removeObserverNameObject(observer, "", nullptr); }

void NSNotificationCenter::removeObserverNameObject(Object* observer, const std::string& name, Object* object) {
    if (!observer) return;
    // Destroying a handler destroys what it captured, and that may call back into this center. The
    // mutex is not recursive, so this must happen after unlocking; declared before the guard,
    // `gone` is destroyed after it.
    std::vector<std::shared_ptr<Entry>> gone;  // destroyed outside the lock
    std::lock_guard<std::mutex> g(mutex_);
    auto it = std::remove_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
        if (!e->belongsTo(observer)) return false;
        if (!name.empty() && e->name != name) return false;
        // With a sender given, only entries filtered on that same sender go; one that listens to
        // any sender stays.
        if (object && !(!e->anySender && e->sender.refersTo(object))) return false;
        // A delivery already under way must not call it any more.
        e->removed = true;
        gone.push_back(e);
        return true;
    });
    entries_.erase(it, entries_.end());
}

// The caller must hold the mutex. Only selector entries can go here, since block entries count as
// alive until removed.
void NSNotificationCenter::prune() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const std::shared_ptr<Entry>& e) {
                                      if (e->observerAlive()) return false;
                                      e->removed = true;
                                      return true;
                                  }),
                   entries_.end());
}

// The shared pointers keep each entry usable even if it is removed from the list during delivery.
// Order is that of registration, and observers added after this point miss the current
// notification.
std::vector<std::shared_ptr<NSNotificationCenter::Entry>> NSNotificationCenter::snapshot(const NSNotification& n) {
    std::lock_guard<std::mutex> g(mutex_);
    prune();
    std::vector<std::shared_ptr<Entry>> out;
    for (auto& e : entries_)
        if ((e->name.empty() || e->name == n.name()) && e->matchesSender(n.object())) out.push_back(e);
    return out;
}

std::size_t NSNotificationCenter::observationCount() {
    std::lock_guard<std::mutex> g(mutex_);
    // Drops dead observers first so that they are not counted.
    prune();
    return entries_.size();
}

void NSNotificationCenter::postNotification(NSNotification* notification) {
    if (!notification) return;
    // An observer may release the last other reference to the notification; this one keeps it
    // alive until all have been called.
    Ref<NSNotification> keep(notification);
    for (auto& e : snapshot(*notification)) {
        // An earlier observer in this same loop may have removed this one.
        if (e->removed) continue;
        if (e->isBlock()) {
            // Locking the weak reference in the other branch gives a strong one, so that observer
            // stays alive throughout its own call.
            e->handler(notification);
        } else if (auto observer = e->observer.lock()) {
            const Value argv[] = {Value(static_cast<Object*>(notification))};
            objc::objc_msgSend(observer.get(), e->selector, argv);
        }
    }
}

void NSNotificationCenter::postNotificationNameObject(const std::string& name, Object* object) {
    // The temporary reference lasts until the end of the statement, so the raw pointer is valid
    // for the whole delivery.
    postNotification(NSNotification::create(name, object).get());
}

void NSNotificationCenter::postNotificationNameObjectUserInfo(const std::string& name, Object* object,
                                                              Ref<NSDictionary> userInfo) {
    postNotification(NSNotification::create(name, object, std::move(userInfo)).get());
}

// Makes the classes known to the runtime under these names and ties each selector to its C++
// method. Code that looks them up by name needs this to have run.
void registerNotificationClasses() {
    using objc::Args;
    using objc::SEL;
    objc::ClassBuilder<NSNotification>("NSNotification", "NSObject")
        .method<&NSNotification::name>("name")
        .method<&NSNotification::object>("object")
        .method<&NSNotification::userInfo>("userInfo")
        .classMethod("notificationWithName:object:",
                     [](Object*, SEL, Args a) -> Value {
                         // Missing arguments fall back to an empty name and no object.
                         return NSNotification::create(a.size() > 0 ? a[0].str() : "",
                                                       a.size() > 1 ? a[1].object() : nullptr);
                     })
        .classMethod("notificationWithName:object:userInfo:", [](Object*, SEL, Args a) -> Value {
            return NSNotification::create(a.size() > 0 ? a[0].str() : "", a.size() > 1 ? a[1].object() : nullptr,
                                          a.size() > 2 ? a[2].ref<NSDictionary>() : nullptr);
        });
    objc::ClassBuilder<NotificationToken>("__NSObserver", "NSObject");
    objc::ClassBuilder<NSNotificationCenter>("NSNotificationCenter", "NSObject")
        .classMethod(
            "defaultCenter",
            [](Object*, SEL, Args) -> Value { return static_cast<Object*>(NSNotificationCenter::defaultCenter()); })
        .method<&NSNotificationCenter::addObserverSelectorNameObject>("addObserver:selector:name:object:")
        .method<&NSNotificationCenter::removeObserver>("removeObserver:")
        .method<&NSNotificationCenter::removeObserverNameObject>("removeObserver:name:object:")
        .method<&NSNotificationCenter::postNotification>("postNotification:")
        .method<&NSNotificationCenter::postNotificationNameObject>("postNotificationName:object:")
        .method<&NSNotificationCenter::postNotificationNameObjectUserInfo>("postNotificationName:object:userInfo:");
}

}  // namespace foundation
