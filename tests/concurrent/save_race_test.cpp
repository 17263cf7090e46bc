#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "host/attachment.h"
#include "host/device_paths.h"
#include "host/host_classes.h"
#include "transfer/save_attachments.h"

namespace {

// Two saves of the same message into one folder at once: every file of both
// ends up there, none overwritten.
TEST(ConcurrentSaves, TwoSavesIntoOneFolderLoseNothing) {
    auto root = std::filesystem::temp_directory_path() / ("brimlet-race-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "var/mobile/Saved");
    foundation::Device::setRoot(root.string());
    host::setDeviceRoot(root.string());
    host::registerHostClasses();
    auto list = foundation::NSArray::create();
    for (int i = 0; i < 6; ++i) {
        std::string name = "file" + std::to_string(i % 3) + ".txt";  // names repeat inside one message too
        list->addObject(
            objc::Value(objc::make<host::MFAttachment>(name, "text/plain", "bytes" + std::to_string(i),
                                                       "/var/mobile/Mail/" + std::to_string(i) + "/" + name, true)));
    }
    const std::vector<objc::Value> shared = list->items();
    std::thread a([&] { bl::saveMessageAttachments(shared, "/var/mobile/Saved"); });
    std::thread b([&] { bl::saveMessageAttachments(shared, "/var/mobile/Saved"); });
    a.join();
    b.join();
    std::multiset<std::string> contents;
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(root / "var/mobile/Saved")) {
        contents.insert(foundation::readWholeFile(e.path()).valueOr(""));
        ++files;
    }
    EXPECT_EQ(files, 12);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(contents.count("bytes" + std::to_string(i)), 2u) << i;
    std::filesystem::remove_all(root);
}

}  // namespace
