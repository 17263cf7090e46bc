#include "objc/runtime.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

#include "objc/object_extras.h"

namespace objc {

// Hands out references to Class's private fields and takes no lock itself. Callers that touch the
// method, ivar or factory fields of a published class hold Runtime::mutex.
struct RuntimeAccess {
    static std::string& name(Class* c) { return c->name_; }
    static Class*& super(Class* c) { return c->super_; }
    static Class*& meta(Class* c) { return c->meta_; }
    static Class*& instance(Class* c) { return c->instance_; }
    static bool& isMeta(Class* c) { return c->isMeta_; }
    static bool& registered(Class* c) { return c->registered_; }
    static std::size_t& extraBytes(Class* c) { return c->extraBytes_; }
    static Class::Factory& factory(Class* c) { return c->factory_; }
    static std::vector<std::pair<SEL, IMP>>& methods(Class* c) { return c->methods_; }
    static std::vector<std::pair<SEL, std::string>>& types(Class* c) { return c->types_; }
    static std::vector<std::unique_ptr<Ivar_>>& ivars(Class* c) { return c->ivars_; }
};
using RA = RuntimeAccess;

namespace {

// Ties a class to a test for its C++ type. The depth is fixed when the binding is made, so
// classForCppObject can compare bindings without walking superclasses.
struct CppBinding {
    Class* cls;
    bool (*isInstance)(const Object*);
    int depth;
};

struct Runtime {
    std::shared_mutex mutex;
    std::unordered_map<std::string, Class*> classes;  // registered and pending
    std::unordered_map<std::type_index, Class*> byType;
    std::vector<CppBinding> bindings;
    std::mutex selMutex;
    std::unordered_map<std::string, std::unique_ptr<Selector>> selectors;
    // Guards loadingImage and reportedMisses as well as the journal.
    std::mutex journalMutex;
    std::vector<JournalEntry> journal;
    std::string loadingImage;
    std::set<std::string> reportedMisses;
};

// Never deleted, so static destructors that run at exit can still send messages. The local static
// also makes the first call work from another file's static initialiser.
Runtime& rt() {
    static Runtime* r = new Runtime();  // lives for the whole process
    return *r;
}

thread_local std::string tlsLabel;

// Counts the class itself: null gives 0, a root class 1, its direct subclass 2.
int depthOf(Class* c) {
    int d = 0;
    for (; c; c = RA::super(c)) ++d;
    return d;
}

// Only while an image is being loaded; the image is read under the same lock
// that setLoadingImage writes it under.
void record(JournalEntry::Kind kind, Class* cls, std::string_view name) {
    auto& r = rt();
    std::lock_guard<std::mutex> g(r.journalMutex);
    if (r.loadingImage.empty()) return;
    JournalEntry e;
    e.image = r.loadingImage;
    e.label = tlsLabel;
    e.kind = kind;
    // A change to a metaclass is journaled under its instance class, with classMethod set to tell
    // the two apart.
    bool meta = cls && RA::isMeta(cls);
    e.className = cls ? RA::name(meta ? RA::instance(cls) : cls) : "";
    e.classMethod = meta;
    e.name = std::string(name);
    r.journal.push_back(std::move(e));
}

// The caller must hold Runtime::mutex, shared or exclusive. Selectors are interned, so comparing
// pointers is enough, and the nearest class in the chain wins. The returned IMP shares ownership,
// so it outlives a later change to the table.
IMP lookupLocked(Class* cls, SEL sel) {
    for (Class* c = cls; c; c = RA::super(c)) {
        for (auto& [s, imp] : RA::methods(c))
            if (s == sel) return imp;
    }
    return nullptr;
}

// Builds a class and its metaclass but does not enter them in the class table; both callers do
// that under the exclusive lock. For B under A, B's metaclass gets A's metaclass as its
// superclass, so class methods are inherited in parallel with instance methods.
Class* newClassPair(std::string_view name, Class* super) {
    auto* cls = new Class();
    auto* meta = new Class();
    cls->makeImmortal();
    meta->makeImmortal();
    RA::name(cls) = std::string(name);
    RA::name(meta) = std::string(name);
    RA::isMeta(meta) = true;
    RA::meta(cls) = meta;
    RA::instance(meta) = cls;
    RA::super(cls) = super;
    // A root class's metaclass falls back to the root's instance methods.
    RA::super(meta) = super ? RA::meta(super) : cls;
    cls->setIsa(meta);
    meta->setIsa(meta);
    // The factory is copied now, so giving the superclass another factory later does not change
    // this class.
    if (super) RA::factory(cls) = RA::factory(super);
    return cls;
}

}  // namespace

// --- selectors ---
SEL sel_registerName(std::string_view name) {
    // One Selector exists per name, which is what lets the method tables compare SEL values by
    // address. The map holds it through a unique_ptr, so the address stays the same when the map
    // grows.
    auto& r = rt();
    std::lock_guard<std::mutex> g(r.selMutex);
    auto it = r.selectors.find(std::string(name));
    if (it != r.selectors.end()) return it->second.get();
    auto sel = std::make_unique<Selector>(Selector{std::string(name)});
    SEL p = sel.get();
    r.selectors.emplace(std::string(name), std::move(sel));
    return p;
}
const char* sel_getName(SEL sel) { return sel ? sel->name.c_str() : "<null selector>"; }

IMP makeIMP(IMPFunction f) { return std::make_shared<const IMPFunction>(std::move(f)); }

bool Class::isSubclassOf(const Class* other) const {
    for (const Class* c = this; c; c = c->super_)
        if (c == other) return true;
    return false;
}

// --- classes ---
Class* objc_getClass(std::string_view name) {
    auto& r = rt();
    std::shared_lock<std::shared_mutex> g(r.mutex);
    auto it = r.classes.find(std::string(name));
    // A class that is allocated but not yet registered is in the table, yet is answered as null
    // here.
    if (it == r.classes.end() || !RA::registered(it->second)) return nullptr;
    return it->second;
}

Class* object_getClass(const Object* obj) { return obj ? obj->isa() : nullptr; }

Class* registerClass(std::string_view name, std::string_view superName, Class::Factory factory,
                     const std::type_info* type) {
    // Looked up before the exclusive lock is taken: objc_getClass locks the same mutex, which is
    // not recursive. An empty or unknown name gives null, and the new class becomes a root.
    Class* super = superName.empty() ? nullptr : objc_getClass(superName);
    auto& r = rt();
    std::unique_lock<std::shared_mutex> g(r.mutex);
    auto it = r.classes.find(std::string(name));
    Class* cls;
    if (it != r.classes.end()) {
        // A name already in the table keeps its class, superclass and methods; only a non-empty
        // factory replaces the one it had.
        cls = it->second;
    } else {
        cls = newClassPair(name, super);
        RA::registered(cls) = true;
        r.classes.emplace(std::string(name), cls);
    }
    if (factory) {
        RA::factory(cls) = std::move(factory);
    }
    (void)type;
    return cls;
}

void bindCppType(const std::type_info& type, Class* cls, bool (*isInstance)(const Object*)) {
    auto& r = rt();
    std::unique_lock<std::shared_mutex> g(r.mutex);
    if (r.byType.emplace(std::type_index(type), cls).second) r.bindings.push_back({cls, isInstance, depthOf(cls)});
}

Class* classForCppObject(const Object* obj) {
    auto& r = rt();
    std::type_index t(typeid(*obj));
    {
        std::shared_lock<std::shared_mutex> g(r.mutex);
        auto it = r.byType.find(t);
        if (it != r.byType.end()) return it->second;
    }
    // An unregistered C++ subclass answers as its deepest registered base.
    Class* best = nullptr;
    // Starts below every real depth so that the first match is taken. With matches at depths 1 and
    // 3 the one at 3 wins; at equal depth the earlier binding stays.
    int bestDepth = -1;
    {
        std::shared_lock<std::shared_mutex> g(r.mutex);
        for (auto& b : r.bindings)
            if (b.depth > bestDepth && b.isInstance(obj)) {
                best = b.cls;
                bestDepth = b.depth;
            }
        auto it = r.classes.find("NSObject");
        if (!best && it != r.classes.end()) best = it->second;
    }
    if (best) {
        // A shared lock cannot be upgraded, so the answer is cached under a new exclusive one;
        // emplace keeps an entry that another thread stored in between. Bind a type before its
        // first object asks for a class, because bindCppType leaves a cached entry as it is.
        std::unique_lock<std::shared_mutex> g(r.mutex);
        r.byType.emplace(t, best);
    }
    return best;
}

bool class_addMethod(Class* cls, SEL sel, IMP imp, std::string_view types) {
    if (!cls || !sel || !imp) return false;
    auto& r = rt();
    {
        std::unique_lock<std::shared_mutex> g(r.mutex);
        // Only the class's own table is checked, so a method that is merely inherited can be added
        // and then overrides the inherited one.
        for (auto& m : RA::methods(cls))
            if (m.first == sel) return false;
        RA::methods(cls).emplace_back(sel, std::move(imp));
        RA::types(cls).emplace_back(sel, std::string(types));
    }
    // Runs after the class lock is released, so this function never holds that lock and the
    // journal lock together.
    record(JournalEntry::AddedMethod, cls, sel->name);
    return true;
}

IMP class_getMethodImplementation(Class* cls, SEL sel) {
    if (!cls) return nullptr;
    std::shared_lock<std::shared_mutex> g(rt().mutex);
    return lookupLocked(cls, sel);
}

IMP class_getOwnMethod(Class* cls, SEL sel) {
    if (!cls) return nullptr;
    std::shared_lock<std::shared_mutex> g(rt().mutex);
    for (auto& [s, imp] : RA::methods(cls))
        if (s == sel) return imp;
    return nullptr;
}

bool class_respondsToSelector(Class* cls, SEL sel) { return class_getMethodImplementation(cls, sel) != nullptr; }

std::vector<std::string> class_copyMethodNames(Class* cls) {
    std::vector<std::string> out;
    if (!cls) return out;
    std::shared_lock<std::shared_mutex> g(rt().mutex);
    for (auto& m : RA::methods(cls)) out.push_back(m.first->name);
    return out;
}

// Searches from the class upwards, so the nearest ivar of that name wins. The handle points into a
// unique_ptr and stays valid when the vector grows.
Ivar class_getInstanceVariable(Class* cls, std::string_view name) {
    std::shared_lock<std::shared_mutex> g(rt().mutex);
    for (Class* c = cls; c; c = RA::super(c))
        for (auto& iv : RA::ivars(c))
            if (iv->name == name) return iv.get();
    return nullptr;
}

// Ivars added here are read and written through the given functions instead of the object's
// extras. Registered classes are accepted too, and nothing is journaled.
void addIvarAccessor(Class* cls, std::string_view name, std::string_view types, std::size_t size,
                     std::function<Value(Object*)> get, std::function<void(Object*, const Value&)> set) {
    if (!cls) return;
    auto iv = std::make_unique<Ivar_>();
    iv->name = std::string(name);
    iv->types = std::string(types);
    iv->size = size;
    iv->get = std::move(get);
    iv->set = std::move(set);
    std::unique_lock<std::shared_mutex> g(rt().mutex);
    RA::ivars(cls).push_back(std::move(iv));
}

Class* objc_allocateClassPair(Class* superclass, std::string_view name, std::size_t extraBytes) {
    auto& r = rt();
    std::unique_lock<std::shared_mutex> g(r.mutex);
    // A pending class also occupies its name, so a second allocation under that name fails even
    // before the first is registered.
    if (name.empty() || r.classes.count(std::string(name))) return nullptr;
    Class* cls = newClassPair(name, superclass);
    RA::extraBytes(cls) = extraBytes;
    r.classes.emplace(std::string(name), cls);
    return cls;
}

bool class_addIvar(Class* cls, std::string_view name, std::size_t size, std::uint8_t alignment,
                   std::string_view types) {
    if (!cls || RA::registered(cls) || RA::isMeta(cls) || name.empty()) return false;
    // Inherited names count as well, so an ivar cannot shadow one of a superclass. The call locks
    // the mutex itself and must come before the exclusive lock below.
    if (class_getInstanceVariable(cls, name)) return false;
    auto iv = std::make_unique<Ivar_>();
    iv->name = std::string(name);
    iv->types = std::string(types);
    iv->size = size;
    iv->alignment = alignment;
    {
        std::unique_lock<std::shared_mutex> g(rt().mutex);
        // Run-time storage is laid out after the class's other added ivars,
        // each at its own alignment.
        std::ptrdiff_t end = 0;
        for (auto& other : RA::ivars(cls))
            end = std::max<std::ptrdiff_t>(end, other->offset + static_cast<std::ptrdiff_t>(other->size));
        // The alignment is a power of two: with end at 5 and alignment 3, align is 8 and the
        // offset is (5 + 7) / 8 * 8 = 8.
        std::ptrdiff_t align = std::ptrdiff_t{1} << alignment;
        iv->offset = (end + align - 1) / align * align;
        RA::ivars(cls).push_back(std::move(iv));
    }
    record(JournalEntry::AddedIvar, cls, name);
    return true;
}

void objc_registerClassPair(Class* cls) {
    // A second call returns here, so the class is journaled as created at most once.
    if (!cls || RA::registered(cls)) return;
    {
        std::unique_lock<std::shared_mutex> g(rt().mutex);
        RA::registered(cls) = true;
    }
    record(JournalEntry::CreatedClass, cls, RA::name(cls));
}

Ref<Object> class_createInstance(Class* cls) {
    if (!cls || RA::isMeta(cls)) return nullptr;
    Class::Factory f;
    {
        std::shared_lock<std::shared_mutex> g(rt().mutex);
        // Copied so that it can run without the lock; a factory may itself use the runtime, which
        // would lock the mutex again.
        f = RA::factory(cls);
    }
    if (!f) return nullptr;
    Ref<Object> obj = f();
    // An inherited factory makes the superclass's C++ object. Without this the object would
    // resolve its class from that C++ type and miss the methods of cls.
    if (obj) obj->setIsa(cls);
    return obj;
}

Value object_getIvar(Object* obj, Ivar ivar) {
    if (!obj || !ivar) return Value();
    if (ivar->get) return ivar->get(obj);
    auto& ex = obj->extras();
    std::lock_guard<std::mutex> g(ex.mutex);
    // Run-time storage is keyed by the handle, and an ivar that was never set reads as an empty
    // Value.
    auto it = ex.ivars.find(ivar);
    return it == ex.ivars.end() ? Value() : it->second;
}

void object_setIvar(Object* obj, Ivar ivar, const Value& v) {
    if (!obj || !ivar) return;
    if (ivar->set) return ivar->set(obj, v);
    auto& ex = obj->extras();
    // Declared before the guard so that it is destroyed after the unlock. Dropping the last
    // reference can run a destructor that comes back to these extras, which would deadlock on the
    // mutex.
    Value old;
    std::lock_guard<std::mutex> g(ex.mutex);
    old = std::move(ex.ivars[ivar]);
    ex.ivars[ivar] = v;
}

void objc_setAssociatedObject(Object* obj, const void* key, const Value& v, AssociationPolicy policy) {
    if (!obj) return;
    Association a;
    if (policy == AssociationPolicy::Assign && v.isObject()) {
        a.weak = WeakRef<Object>(v.object());
        a.isWeak = true;
    } else {
        a.strong = v;
    }
    auto& ex = obj->extras();
    Association old;
    std::lock_guard<std::mutex> g(ex.mutex);
    auto it = ex.associations.find(key);
    if (it != ex.associations.end()) old = std::move(it->second);
    if (v.isNil()) ex.associations.erase(key);
    else ex.associations[key] = std::move(a);
}

Value objc_getAssociatedObject(Object* obj, const void* key) {
    if (!obj) return Value();
    auto& ex = obj->extras();
    std::lock_guard<std::mutex> g(ex.mutex);
    auto it = ex.associations.find(key);
    if (it == ex.associations.end()) return Value();
    // Locking the weak reference yields a retained object, or an empty reference once the object
    // is gone.
    if (it->second.isWeak) return Value(it->second.weak.lock());
    return it->second.strong;
}

// --- dispatch ---
namespace {
Value dispatch(Object* self, Class* start, SEL sel, Args args) {
    // The local IMP keeps the function alive even if the method is replaced during the call.
    IMP imp = class_getMethodImplementation(start, sel);
    if (!imp) {
        auto& r = rt();
        // A class and its metaclass have the same name, so a miss on both is reported once.
        std::string key = RA::name(start) + " " + sel->name;
        std::lock_guard<std::mutex> g(r.journalMutex);
        if (r.reportedMisses.insert(key).second)
            std::fprintf(stderr, "objc: %s does not answer %s\n", RA::name(start).c_str(), sel->name.c_str());
        return Value();
    }
    // The receiver stays alive for the call, unless it is already going away
    // (a message sent from its destructor).
    bool kept = self->tryRetain();
    Value result = (*imp)(self, sel, args);
    if (kept) self->release();
    return result;
}
}  // namespace

Value objc_msgSend(Object* self, SEL sel, Args args) {
    if (!self || !sel) return Value();
    Class* cls = self->isa();
    if (!cls) return Value();
    return dispatch(self, cls, sel, args);
}

Value objc_msgSendSuper(Object* self, Class* from, SEL sel, Args args) {
    if (!self || !from || !sel) return Value();
    // The search starts above the class that defines the calling method, not above the receiver's
    // class. If B's method runs on an instance of its subclass C, from is B and the search starts
    // at B's superclass; starting from C would find B's method again and never end.
    Class* start = from->superclass();
    if (!start) return Value();
    return dispatch(self, start, sel, args);
}

bool respondsToSelector(const Object* obj, SEL sel) { return obj && class_respondsToSelector(obj->isa(), sel); }

// A Value that holds no object gives false. The selector is interned even when nothing answers it.
bool respondsTo(const Value& obj, std::string_view sel) {
    return respondsToSelector(obj.object(), sel_registerName(sel));
}

// --- journal ---
void setLoadingImage(std::string_view image) {
    auto& r = rt();
    std::lock_guard<std::mutex> g(r.journalMutex);
    // An empty name stops the journaling, since record returns early on it.
    r.loadingImage = std::string(image);
}

void setJournalLabel(std::string_view label) { tlsLabel = std::string(label); }

std::vector<JournalEntry> journal() {
    auto& r = rt();
    std::lock_guard<std::mutex> g(r.journalMutex);
    return r.journal;
}

std::string className(const Object* obj) {
    Class* c = obj ? obj->isa() : nullptr;
    return c ? c->name() : "nil";
}

// Recorded by the hooking function, which lives in its own library.
void journalReplacement(Class* cls, SEL sel) { record(JournalEntry::ReplacedMethod, cls, sel->name); }

// Takes the runtime lock itself, so the caller must not hold it. The change is not journaled here;
// journalReplacement does that.
void replaceMethodLocked(Class* cls, SEL sel, IMP imp, IMP* previous) {
    std::unique_lock<std::shared_mutex> g(rt().mutex);
    for (auto& m : RA::methods(cls))
        if (m.first == sel) {
            // Written before the new implementation goes in and under the same lock, so no
            // dispatch can reach the new one before the caller's previous is set.
            if (previous) *previous = m.second;
            m.second = std::move(imp);
            return;
        }
    // Inherited: the subclass gets its own method; the previous
    // implementation is the inherited one.
    if (previous) *previous = lookupLocked(RA::super(cls), sel);
    RA::methods(cls).emplace_back(sel, std::move(imp));
    RA::types(cls).emplace_back(sel, std::string());
}

}  // namespace objc
