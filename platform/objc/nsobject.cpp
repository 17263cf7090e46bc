#include "objc/nsobject.h"

#include <cstdio>

#include "objc/class_builder.h"

namespace objc {

// Uses the runtime class name, so a subclass without its own override still shows its own name.
std::string NSObject::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%s: %p>", className(this).c_str(), static_cast<const void*>(this));
    return buf;
}

void registerRootClass() {
    static const bool done = [] {
        ClassBuilder<NSObject>("NSObject", "")
            .method("init", [](Object* self, SEL, Args) { return Value(self); })
            .method("self", [](Object* self, SEL, Args) { return Value(self); })
            .method("class", [](Object* self, SEL, Args) { return Value(static_cast<Object*>(self->isa())); })
            .method("description",
                    [](Object* self, SEL, Args) -> Value {
                        if (auto* n = dynamic_cast<NSObject*>(self)) return n->description();
                        if (auto* c = dynamic_cast<Class*>(self)) return c->name();
                        return "<" + className(self) + ">";
                    })
            .method("respondsToSelector:",
                    [](Object* self, SEL, Args a) {
                        return Value(respondsToSelector(self, a.empty() ? nullptr : a[0].sel()));
                    })
            .method("isKindOfClass:",
                    [](Object* self, SEL, Args a) {
                        auto* c = a.empty() ? nullptr : a[0].as<Class>();
                        return Value(c && self->isa()->isSubclassOf(c));
                    })
            .method("isEqual:", [](Object* self, SEL, Args a) { return Value(!a.empty() && a[0].object() == self); })
            .method("retain", [](Object* self, SEL, Args) { return Value(self); })
            .method("release", [](Object*, SEL, Args) { return Value(); })
            .method("autorelease", [](Object* self, SEL, Args) { return Value(self); })
            .classMethod("class", [](Object* self, SEL, Args) { return Value(self); })
            .classMethod("alloc", [](Object* self, SEL,
                                     Args) { return Value(class_createInstance(dynamic_cast<Class*>(self))); })
            .classMethod("new", [](Object* self, SEL, Args) {
                return send(class_createInstance(dynamic_cast<Class*>(self)), "init");
            });
        return true;
    }();
    (void)done;
}

}  // namespace objc
