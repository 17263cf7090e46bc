/*
 * Makes the HTTP request, response and connection classes callable by selector. Most selectors
 * bind straight to a C++ method; the lambdas cover the cases where arguments may be missing, the
 * receiver has to be cast to its class, or nil must be returned. The two connection initialisers
 * share one helper that sets the connection up and then starts it if asked.
 */
#include "foundation/http/url_connection.h"
#include "objc/class_builder.h"

namespace foundation {

void registerHTTPClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    // Called without an argument, requestWithURL: passes nil on as the URL.
    objc::ClassBuilder<NSURLRequest>("NSURLRequest", "NSObject")
        .classMethod(
            "requestWithURL:",
            [](Object*, SEL, Args a) { return Value(NSURLRequest::requestWithURL(a.empty() ? Value() : a[0])); })
        .method<&NSURLRequest::URL>("URL")
        .method<&NSURLRequest::HTTPMethod>("HTTPMethod")
        .method<&NSURLRequest::allHTTPHeaderFields>("allHTTPHeaderFields")
        .method("valueForHTTPHeaderField:",
                [](Object* self, SEL, Args a) -> Value {
                    auto* r = dynamic_cast<NSURLRequest*>(self);
                    // An absent field gives nil. The C++ getter returns a string, so presence is
                    // asked for separately with hasHeader.
                    if (!r || a.empty() || !r->hasHeader(a[0].str())) return Value();
                    return Value(r->valueForHTTPHeaderField(a[0].str()));
                })
        .method<&NSURLRequest::HTTPBody>("HTTPBody")
        .method<&NSURLRequest::timeoutInterval>("timeoutInterval")
        .method<&NSURLRequest::mutableCopy>("mutableCopy");

    // Has its own requestWithURL: so that the class method makes a mutable request and not the
    // base class's kind.
    objc::ClassBuilder<NSMutableURLRequest>("NSMutableURLRequest", "NSURLRequest")
        .classMethod(
            "requestWithURL:",
            [](Object*, SEL, Args a) { return Value(NSMutableURLRequest::requestWithURL(a.empty() ? Value() : a[0])); })
        .method("initWithURL:",
                [](Object* self, SEL, Args a) {
                    // Fills in the object it was sent to. Without an argument, or on an object of
                    // another class, nothing is set, and self is returned all the same.
                    if (auto* r = dynamic_cast<NSMutableURLRequest*>(self); r && !a.empty()) r->setURL(a[0]);
                    return Value(self);
                })
        .method<&NSMutableURLRequest::setURL>("setURL:")
        .method<&NSMutableURLRequest::setHTTPMethod>("setHTTPMethod:")
        .method<&NSMutableURLRequest::addValueForHTTPHeaderField>("addValue:forHTTPHeaderField:")
        .method<&NSMutableURLRequest::setValueForHTTPHeaderField>("setValue:forHTTPHeaderField:")
        .method<&NSMutableURLRequest::setHTTPBody>("setHTTPBody:")
        .method<&NSMutableURLRequest::setTimeoutInterval>("setTimeoutInterval:");

    objc::ClassBuilder<NSHTTPURLResponse>("NSHTTPURLResponse", "NSObject")
        .method<&NSHTTPURLResponse::statusCode>("statusCode")
        .method<&NSHTTPURLResponse::allHeaderFields>("allHeaderFields")
        .method<&NSHTTPURLResponse::expectedContentLength>("expectedContentLength")
        .method<&NSHTTPURLResponse::URL>("URL");

    // Shared by both initialisers below. An object that is not a connection gives nil, and missing
    // arguments become a null request and a nil delegate.
    auto init = [](Object* self, const Args& a, bool start) -> Value {
        auto* c = dynamic_cast<NSURLConnection*>(self);
        if (!c) return Value();
        c->initWithRequest(a.size() > 0 ? a[0].ref<NSURLRequest>() : nullptr, a.size() > 1 ? a[1] : Value());
        // Starting comes last: once queued, the connection may be picked up by the main loop, so
        // request and delegate must already be in place.
        if (start) c->start();
        return Value(self);
    };
    // The two-argument initialiser starts at once. The longer one starts only if its third
    // argument is there and true; left out, the caller has to send start.
    objc::ClassBuilder<NSURLConnection>("NSURLConnection", "NSObject")
        .classMethod("connectionWithRequest:delegate:",
                     [](Object*, SEL, Args a) {
                         return Value(NSURLConnection::create(a.size() > 0 ? a[0].ref<NSURLRequest>() : nullptr,
                                                              a.size() > 1 ? a[1] : Value()));
                     })
        .method("initWithRequest:delegate:", [init](Object* self, SEL, Args a) { return init(self, a, true); })
        .method("initWithRequest:delegate:startImmediately:",
                [init](Object* self, SEL, Args a) { return init(self, a, a.size() > 2 && a[2].toBool()); })
        .method<&NSURLConnection::start>("start")
        .method<&NSURLConnection::cancel>("cancel")
        .method<&NSURLConnection::originalRequest>("originalRequest")
        .method<&NSURLConnection::currentRequest>("currentRequest");
}

}  // namespace foundation
