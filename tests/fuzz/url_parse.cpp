// Feeds arbitrary text to the URL parser, the percent codecs and the path
// helpers: nothing may crash, and what the parser accepts must survive a
// round trip through its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/path_utils.h"
#include "foundation/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto url = foundation::NSURL::URLWithString(text)) {
        (void)url->path();
        (void)url->pathExtension();
        (void)url->lastPathComponent();
        auto again = foundation::NSURL::URLWithString(url->absoluteString());
        if (!again || again->path() != url->path() || again->host() != url->host()) std::abort();
    }
    auto file = foundation::NSURL::fileURLWithPath(text);
    auto parsed = foundation::NSURL::URLWithString(file->absoluteString());
    if (!parsed) std::abort();
    for (auto set : {foundation::URLCharacters::PathSegment, foundation::URLCharacters::Path,
                     foundation::URLCharacters::QueryValue}) {
        if (foundation::percentDecode(foundation::percentEncode(text, set)) != text) std::abort();
    }
    if (foundation::formDecode(foundation::percentEncode(text, foundation::URLCharacters::FormValue)) != text)
        std::abort();
    (void)foundation::deletingPathExtension(text);
    (void)foundation::deletingLastPathComponent(text);
    (void)foundation::appendingPathComponent(text, text);
    return 0;
}
