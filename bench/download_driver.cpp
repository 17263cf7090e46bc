// One download through BLCloudDownload as a process of its own, for timing
// the whole command beside `curl -o` (bench/download_vs_curl.sh): the
// address is fetched with the bearer token into the cache of a device
// rooted at DIR, partial file, flush and rename included.
//   bench_download_driver URL TOKEN DIR
// Exit status 0 once the file has its name, 1 when the download failed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cloud/cloud_download.h"
#include "foundation/device.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "platform.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL TOKEN DIR\n", argv[0]);
        return 2;
    }
    platform::initialize();
    foundation::Device::setRoot(argv[3]);
    const std::string path = "/var/mobile/Library/Caches/com.quorvane.brimlet/0_bench/%/file.bin";
    auto& loop = foundation::RunLoop::main();
    loop.setClock(foundation::RunLoop::ClockKind::Real);
    loop.adoptCurrentThread();
    bool done = false, succeeded = false;
    auto center = foundation::NSNotificationCenter::defaultCenter();
    auto observer = center->addObserverForName(
        bl::BLCloudDownloadDidFinishNotification, nullptr, [&](foundation::NSNotification* n) {
            done = true;
            succeeded = static_cast<bl::BLCloudDownload*>(n->object())->didSucceed();
        });
    auto request = foundation::NSMutableURLRequest::requestWithURL(objc::Value(std::string(argv[1])));
    request->addValueForHTTPHeaderField("Bearer " + std::string(argv[2]), "Authorization");
    objc::Ref<objc::Object> error;
    if (bl::BLCloudDownload::create(request, path, &error)) loop.runUntil([&] { return done; }, 3600);
    center->removeObserver(observer.get());
    if (!succeeded) std::fprintf(stderr, "the download did not complete\n");
    return succeeded ? 0 : 1;
}
