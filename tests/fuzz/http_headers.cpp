// Header blocks of HTTP answers: any lines read without crashing, within
// the reader's bounds, and the answer made from them answers its questions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/http/header_reader.h"
#include "foundation/http/url_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    foundation::HTTPHeaderReader reader;
    using Read = foundation::HTTPHeaderReader::Read;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
        text.remove_prefix(line.size());
        const Read read = reader.addLine(line);
        if (reader.headers().size() > foundation::HTTPHeaderReader::kMaxFields) std::abort();
        if (read == Read::TooLarge) return 0;
        if (read != Read::Complete) continue;
        const std::int64_t length = reader.expectedLength();
        if (length < -1) std::abort();
        foundation::NSHTTPURLResponse response("https://localhost/", reader.status(), reader.takeHeaders(), length);
        if (response.allHeaderFields()->count() > response.headers().size()) std::abort();
        // Every field's value is found under its name, in whatever case.
        for (const auto& [name, value] : response.headers())
            if (response.valueForHTTPHeaderField(name).find(value) == std::string::npos) std::abort();
    }
    return 0;
}
