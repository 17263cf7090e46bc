// Listing replies of every service: the parser, the paging, the order and the
// stale-revision comparison must take any bytes without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/listing.h"
#include "cloud/service.h"
#include "platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int service = data[0] % bl::kServiceCount;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto account = foundation::NSDictionary::create();
    bl::BLListingReader reader(service, account, "/F");
    // The same bytes as two pages, as a paged listing would send them.
    if (reader.addPage(body)) reader.addPage(body);
    auto first = reader.finish();
    bl::storeListing(service, account.get(), "/F", first, reader.hash());
    auto second = bl::parseListing(service, body.substr(body.size() / 2), account.get(), "/F");
    bl::storeListing(service, account.get(), "/F", second, std::nullopt);
    for (const auto& r : second->items())
        if (auto* a = r.as<foundation::NSArray>())
            (void)bl::identifierForFilename(service, account.get(), "/F", a->objectAtIndex(0).str());
    (void)bl::notModifiedRows(account.get(), "/F", first->count());
    return 0;
}
