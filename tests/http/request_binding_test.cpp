/*
 * Builds a URL and a mutable request purely through selectors, then reads each property back
 * through its getter. No C++ method of the request is called, so a selector that is unregistered
 * or bound to the wrong setter fails here even if the C++ interface works.
 */
#include <gtest/gtest.h>

#include "foundation/http/url_connection.h"
#include "objc/runtime.h"

using foundation::NSData;
using objc::Value;

namespace {

// What other parts do: build and read requests only by message send.
TEST(RequestBindings, SettersAndGettersByMessageSend) {
    Value url = objc::sendClass("NSURL", "URLWithString:", "https://127.0.0.1:8443/2.0/files/7?fields=a,b");
    ASSERT_FALSE(url.isNil());
    Value req = objc::sendClass("NSMutableURLRequest", "requestWithURL:", url);
    ASSERT_FALSE(req.isNil());
    objc::send(req, "setHTTPMethod:", "PUT");
    objc::send(req, "addValue:forHTTPHeaderField:", "Bearer abc", "Authorization");
    // CR LF would end this header and begin a second one on the wire. The whole field is dropped,
    // not cut short, so its getter answers nil.
    objc::send(req, "addValue:forHTTPHeaderField:", "x\r\nInjected: yes", "X-Bad");  // refused
    objc::send(req, "setHTTPBody:", Value(NSData::create("{\"shared_link\":{}}")));
    objc::send(req, "setTimeoutInterval:", 12.5);

    EXPECT_EQ(objc::send(req, "HTTPMethod").str(), "PUT");
    // Asked for in lower case though added as Authorization: names match regardless of case.
    EXPECT_EQ(objc::send(req, "valueForHTTPHeaderField:", "authorization").str(), "Bearer abc");
    EXPECT_TRUE(objc::send(req, "valueForHTTPHeaderField:", "X-Bad").isNil());
    auto* body = objc::send(req, "HTTPBody").as<NSData>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bytes(), "{\"shared_link\":{}}");
    EXPECT_DOUBLE_EQ(objc::send(req, "timeoutInterval").toDouble(), 12.5);
    Value back = objc::send(req, "URL");
    EXPECT_EQ(objc::send(back, "absoluteString").str(), "https://127.0.0.1:8443/2.0/files/7?fields=a,b");
    EXPECT_EQ(objc::send(back, "host").str(), "127.0.0.1");

    // A copy is independent of the original.
    Value copy = objc::send(req, "mutableCopy");
    // State shared between the two would turn the original's PUT into GET.
    objc::send(copy, "setHTTPMethod:", "GET");
    EXPECT_EQ(objc::send(req, "HTTPMethod").str(), "PUT");
}

}  // namespace
