// The start-up settings file, binary or XML: any bytes give settings or a
// reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "startup/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto settings = bl::parseStartupSettings(bytes);
    if (!settings && settings.error().message().empty()) std::abort();  // a refusal says why
    if (settings)
        for (const auto& name : settings->hostNames)
            if (name.empty()) std::abort();  // accepted settings name every role
    return 0;
}
