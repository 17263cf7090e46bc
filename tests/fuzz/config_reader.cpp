// Configuration files: any bytes read as a configuration, and what was read
// written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform.h"

#include "cloud/account_store.h"
#include "foundation/device.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::initialize();
    // The credential key that sealed tokens need is made below a root of our own.
    static char tmpl[] = "/tmp/brimlet-fuzz-XXXXXX";
    if (mkdtemp(tmpl)) {
        foundation::Device::setRoot(tmpl);
        // The run ends by exit(): the root goes with it, not left in /tmp.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(tmpl, ignored);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto config = bl::BLAccountStore::decode(bytes);
    if (!config) return 0;
    std::string again = bl::BLAccountStore::encode(**config);
    if (!again.empty() && !bl::BLAccountStore::decode(again)) std::abort();  // what we write must read back
    return 0;
}
