#pragma once
// Notifications: observers register for a name (or any name) and a sender (or
// any sender); a post delivers synchronously, on the posting thread, to the
// observers registered when the post began.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/collections.h"

namespace foundation {

class NSNotification : public objc::NSObject {
public:
    NSNotification() = default;
    NSNotification(std::string name, objc::Object* object, Ref<NSDictionary> userInfo)
        : name_(std::move(name)), object_(object), userInfo_(std::move(userInfo)) {}
    static Ref<NSNotification> create(std::string name, objc::Object* object = nullptr,
                                      Ref<NSDictionary> userInfo = nullptr) {
        return objc::make<NSNotification>(std::move(name), object, std::move(userInfo));
    }

    const std::string& name() const { return name_; }
    objc::Object* object() const { return object_.get(); }
    Ref<NSDictionary> userInfo() const { return userInfo_; }
    std::string description() const override;

private:
    std::string name_;
    Ref<objc::Object> object_;
    Ref<NSDictionary> userInfo_;
};

class NSNotificationCenter : public objc::NSObject {
public:
    using Handler = std::function<void(NSNotification*)>;

    static NSNotificationCenter* defaultCenter();

    // The observer is held weakly: once it dies it is no longer called and
    // its registrations are dropped. An empty name means any name; a nil
    // object means any sender. The sender filter is weak as well, so a new
    // object at the address of a dead sender never matches by accident.
    void addObserverSelectorNameObject(objc::Object* observer, objc::SEL selector, const std::string& name,
                                       objc::Object* object);
    // The block form: the centre keeps the handler until the returned token
    // is passed to removeObserver().
    Ref<objc::Object> addObserverForName(const std::string& name, objc::Object* object, Handler handler);

    void removeObserver(objc::Object* observer);
    void removeObserverNameObject(objc::Object* observer, const std::string& name, objc::Object* object);

    void postNotification(NSNotification* notification);
    void postNotificationNameObject(const std::string& name, objc::Object* object);
    void postNotificationNameObjectUserInfo(const std::string& name, objc::Object* object, Ref<NSDictionary> userInfo);

    // Live registrations (dead observers are pruned as they are seen).
    std::size_t observationCount();

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> snapshot(const NSNotification& n);
    void prune();

    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

void registerNotificationClasses();

}  // namespace foundation
