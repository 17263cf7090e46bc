// Header blocks as servers send them, and as hostile ones might: endless
// fields, one enormous field, nonsense lengths. Each reads within bounds
// or is refused; none crashes or grows without end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/http/header_reader.h"
#include "foundation/http/url_response.h"
#include "json/hostile_texts.h"

namespace {

using foundation::HTTPHeaderReader;
using Read = HTTPHeaderReader::Read;

// Feeds a block line by line; the last answer given.
Read feed(HTTPHeaderReader& r, std::string_view block) {
    // An empty block feeds no line and so answers More.
    Read last = Read::More;
    while (!block.empty()) {
        const auto nl = block.find('\n');
        // Each line keeps its newline, and a last piece without one is passed on as it is. For
        // "a\r\nb" the reader gets "a\r\n" and then "b".
        std::string_view line = block.substr(0, nl == std::string_view::npos ? block.size() : nl + 1);
        block.remove_prefix(line.size());
        last = r.addLine(line);
        // Stops at the refusal, so that the answer to a later line cannot replace it.
        if (last == Read::TooLarge) break;
    }
    return last;
}

// Each case checks the final answer together with what the reader kept. In "the last block counts"
// the 204 replaces the 302 and its Location, leaving no fields. A length that is negative, has
// trailing junk or exceeds 64 bits leaves the status and the field in place and gives just the
// length as unknown. A status of "2x0" reads as 0.
TEST(HTTPHeaderReader, ReadsOrRefusesEachBlock) {
    struct Case {
        const char* what;
        std::string block;
        Read end;
        long status;
        std::size_t fields;
        // The length expected from the reader, with -1 where none is known. Chunked encoding gives
        // -1 even beside a Content-Length of 5.
        long long length;
    } cases[] = {
        {"ordinary", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Type: text/plain\r\n\r\n", Read::Complete, 200,
         2, 12},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\n", Read::Interim, 100, 0, -1},
        {"the last block counts", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/2 204\r\n\r\n", Read::Complete, 204,
         0, -1},
        {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
         Read::Complete, 200, 2, -1},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", Read::Complete, 200, 1, -1},
        {"length with trailing junk", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", Read::Complete, 200, 1, -1},
        {"length past 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", Read::Complete, 200,
         1, -1},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", Read::Complete, 0, 0, -1},
        {"lines without a colon are skipped", "HTTP/1.1 200 OK\r\nnonsense\r\n\r\n", Read::Complete, 200, 0, -1},
        {"fields at the limit",
         "HTTP/1.1 200 OK\r\n" + hostile::repeat("X: y\r\n", HTTPHeaderReader::kMaxFields) + "\r\n", Read::Complete,
         200, HTTPHeaderReader::kMaxFields, -1},
        {"a million fields", "HTTP/1.1 200 OK\r\n" + hostile::repeat("X: y\r\n", 1000000) + "\r\n", Read::TooLarge, 200,
         HTTPHeaderReader::kMaxFields, -1},
        {"a 100 MB field", "HTTP/1.1 200 OK\r\nX: " + std::string(100u << 20, 'v') + "\r\n\r\n", Read::TooLarge, 200, 0,
         -1},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so no fields or status carry over.
        HTTPHeaderReader r;
        EXPECT_EQ(feed(r, c.block), c.end) << c.what;
        EXPECT_EQ(r.status(), c.status) << c.what;
        // For the refused blocks this shows the bound at work: a million fields leave kMaxFields
        // stored, and the 100 MB field is not stored.
        EXPECT_EQ(r.headers().size(), c.fields) << c.what;
        EXPECT_EQ(r.expectedLength(), c.length) << c.what;
    }
}

// "Set-Cookie" and "set-cookie" become one field with the values joined by a comma and a space in
// order of arrival, so three lines give a count of 2. The spaces around the value of X-One are
// trimmed.
TEST(HTTPHeaderReader, RepeatedFieldsJoinUnderTheFirstSpelling) {
    HTTPHeaderReader r;
    ASSERT_EQ(feed(r, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\nX-One:  1 \r\n\r\n"), Read::Complete);
    foundation::NSHTTPURLResponse response("http://127.0.0.1/", r.status(), r.takeHeaders(), -1);
    auto fields = response.allHeaderFields();
    EXPECT_EQ(fields->count(), 2u);
    EXPECT_EQ(fields->objectForKey("Set-Cookie").str(), "a=1, b=2");
    EXPECT_EQ(fields->objectForKey("X-One").str(), "1");
    // Lookup through the response ignores case, so a third spelling finds the joined value as
    // well.
    EXPECT_EQ(response.valueForHTTPHeaderField("SET-COOKIE"), "a=1, b=2");
}

}  // namespace
