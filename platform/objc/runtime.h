#pragma once
// The object runtime: classes and metaclasses by name, interned selectors,
// method tables with real dispatch, instance variables by name, associated
// values, classes built at run time, and a journal of what each loaded image
// added or replaced.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "objc/object.h"
#include "objc/value.h"

namespace objc {

struct Selector {
    std::string name;
};

SEL sel_registerName(std::string_view name);
const char* sel_getName(SEL sel);

using Args = std::span<const Value>;
using IMPFunction = std::function<Value(Object* self, SEL cmd, Args args)>;
// An implementation; shared so a saved previous implementation stays valid
// whatever happens to the method table later.
using IMP = std::shared_ptr<const IMPFunction>;

IMP makeIMP(IMPFunction f);
inline Value callIMP(const IMP& imp, Object* self, SEL cmd, Args args) {
    return imp ? (*imp)(self, cmd, args) : Value();
}

// A handle to an instance variable: a C++ member of a stand-in class, or
// storage added to a class built at run time.
struct Ivar_ {
    std::string name;
    std::string types;
    std::size_t size = 0;
    std::uint8_t alignment = 0;  // base-2 logarithm
    std::ptrdiff_t offset = 0;
    std::function<Value(Object*)> get;  // empty for run-time storage
    std::function<void(Object*, const Value&)> set;
};
using Ivar = const Ivar_*;

class Class : public Object {
public:
    using Factory = std::function<Ref<Object>()>;

    const std::string& name() const { return name_; }
    Class* superclass() const { return super_; }
    Class* metaclass() const { return meta_; }
    bool isMetaclass() const { return isMeta_; }
    bool isSubclassOf(const Class* other) const;
    bool registered() const { return registered_; }
    // The instance class that a metaclass describes.
    Class* instanceClass() const { return instance_; }

private:
    friend struct RuntimeAccess;
    std::string name_;
    Class* super_ = nullptr;
    Class* meta_ = nullptr;
    Class* instance_ = nullptr;
    bool isMeta_ = false;
    bool registered_ = false;
    std::size_t extraBytes_ = 0;
    Factory factory_;
    std::vector<std::pair<SEL, IMP>> methods_;  // own methods, in order of adding
    std::vector<std::pair<SEL, std::string>> types_;
    std::vector<std::unique_ptr<Ivar_>> ivars_;
};

// --- lookup and registration ---
Class* objc_getClass(std::string_view name);
Class* object_getClass(const Object* obj);
bool class_addMethod(Class* cls, SEL sel, IMP imp, std::string_view types);
IMP class_getMethodImplementation(Class* cls, SEL sel);  // inherited too; null if none
IMP class_getOwnMethod(Class* cls, SEL sel);
bool class_respondsToSelector(Class* cls, SEL sel);
Ivar class_getInstanceVariable(Class* cls, std::string_view name);
std::vector<std::string> class_copyMethodNames(Class* cls);

Class* objc_allocateClassPair(Class* superclass, std::string_view name, std::size_t extraBytes);
bool class_addIvar(Class* cls, std::string_view name, std::size_t size, std::uint8_t alignment, std::string_view types);
void objc_registerClassPair(Class* cls);

Ref<Object> class_createInstance(Class* cls);

Value object_getIvar(Object* obj, Ivar ivar);
void object_setIvar(Object* obj, Ivar ivar, const Value& v);

enum class AssociationPolicy { Assign, Retain };
void objc_setAssociatedObject(Object* obj, const void* key, const Value& v,
                              AssociationPolicy policy = AssociationPolicy::Retain);
Value objc_getAssociatedObject(Object* obj, const void* key);

// --- dispatch ---
// Sends a message. A nil receiver answers nil; an unknown selector answers
// nil and is reported once on standard error.
Value objc_msgSend(Object* self, SEL sel, Args args);
Value objc_msgSendSuper(Object* self, Class* from, SEL sel, Args args);
bool respondsToSelector(const Object* obj, SEL sel);

template <class... A>
Value send(Object* self, std::string_view sel, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
        return objc_msgSend(self, sel_registerName(sel), {});
    } else {
        const Value argv[] = {Value(std::forward<A>(args))...};
        return objc_msgSend(self, sel_registerName(sel), argv);
    }
}
template <class T, class... A>
Value send(const Ref<T>& self, std::string_view sel, A&&... args) {
    return send(static_cast<Object*>(self.get()), sel, std::forward<A>(args)...);
}
template <class... A>
Value send(const Value& self, std::string_view sel, A&&... args) {
    return send(self.object(), sel, std::forward<A>(args)...);
}
// Sends to a class object by name; nil when the class does not exist.
template <class... A>
Value sendClass(std::string_view cls, std::string_view sel, A&&... args) {
    return send(static_cast<Object*>(objc_getClass(cls)), sel, std::forward<A>(args)...);
}
bool respondsTo(const Value& obj, std::string_view sel);

// --- registration of C++ classes (see class_builder.h) ---
Class* registerClass(std::string_view name, std::string_view superName, Class::Factory factory,
                     const std::type_info* type);
void bindCppType(const std::type_info& type, Class* cls, bool (*isInstance)(const Object*));
Class* classForCppObject(const Object* obj);
void addIvarAccessor(Class* cls, std::string_view name, std::string_view types, std::size_t size,
                     std::function<Value(Object*)> get, std::function<void(Object*, const Value&)> set);

// --- the journal ---
struct JournalEntry {
    enum Kind { AddedMethod, ReplacedMethod, CreatedClass, AddedIvar };
    std::string image;
    std::string label;
    Kind kind;
    std::string className;
    std::string name;  // selector or ivar name
    bool classMethod = false;
};
// Names the image whose initialiser is running; its changes are journaled under it.
void setLoadingImage(std::string_view image);
// A label the current thread attaches to the changes it makes next.
void setJournalLabel(std::string_view label);
std::vector<JournalEntry> journal();

// The name of an object's class, or "nil".
std::string className(const Object* obj);

}  // namespace objc
