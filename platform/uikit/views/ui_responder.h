#pragma once
// The root of everything that takes part in event handling. Touches that a
// responder does not handle go on to its next responder.
#include "objc/nsobject.h"
#include "uikit/uikit_types.h"

namespace uikit {

using objc::Ref;
using objc::Value;
using objc::WeakRef;

class UIResponder : public objc::NSObject {
public:
    // The next object in the responder chain, or none; subclasses answer
    // as the device does (a view its controller or superview, a controller
    // its parent, presenter or its view's superview, a window the application).
    virtual Value nextResponder();
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual bool canBecomeFirstResponder() { return false; }

    // Touches are delivered by message send; the default passes them on.
    virtual void touchesBeganWithEvent(const Value& touches, const Value& event);
    virtual void touchesMovedWithEvent(const Value& touches, const Value& event);
    virtual void touchesEndedWithEvent(const Value& touches, const Value& event);
    virtual void touchesCancelledWithEvent(const Value& touches, const Value& event);
};

void registerResponderClass();

}  // namespace uikit
