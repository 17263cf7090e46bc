#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "objc/class_builder.h"
#include "uikit/graphics/image_context.h"

#include "foundation/device.h"

using namespace uikit;

namespace {

// A bundle whose resources live in one device folder, found by file name.
class FolderBundle : public objc::NSObject {
public:
    // Looks for the file at its real place but answers with its path below the device root, such
    // as /Bundle/a.png. A missing file gives an empty Value, and its name is logged all the same.
    objc::Value pathForResourceOfType(const std::string& name, const std::string& type) {
        asked.push_back(name);
        const std::string file = type.empty() ? name : name + "." + type;
        if (!std::filesystem::exists(realFolder + "/" + file)) return objc::Value();
        return objc::Value(deviceFolder + "/" + file);
    }
    std::string deviceFolder, realFolder;
    std::vector<std::string> asked;
};

class ImageLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, but the initializer of a static runs once, so the class is
        // registered a single time per process.
        static const bool registered = [] {
            objc::ClassBuilder<FolderBundle>("GraphicsTestBundle", "NSObject")
                .method<&FolderBundle::pathForResourceOfType>("pathForResource:ofType:");
            return true;
        }();
        (void)registered;
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        root_ = std::filesystem::temp_directory_path() / ("brimlet-lookup-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "Bundle");
        foundation::Device::setRoot(root_.string());
        bundle_ = objc::make<FolderBundle>();
        bundle_->deviceFolder = "/Bundle";
        bundle_->realFolder = (root_ / "Bundle").string();
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // The size is in points: 16 by 16 at scale 2 makes a PNG of 32 by 32 pixels, which must load
    // as 16 wide again.
    void writeImage(const std::string& file, CGSize size, double scale) {
        UIGraphicsBeginImageContextWithOptions(size, false, scale);
        UIColor::redColor()->setFill();
        CGContextFillRect(UIGraphicsGetCurrentContext(), {{0, 0}, size});
        // Taken before the context ends, since it reads from the current one.
        auto img = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(img->writePNG((root_ / "Bundle" / file).string()));
    }

    std::filesystem::path root_;
    Ref<FolderBundle> bundle_;
};

}  // namespace

TEST_F(ImageLookup, FindsPlainThenDoubleScaleFiles) {
    writeImage("BLFolderIcon.png", {16, 16}, 1);
    // This icon has no plain file, so finding it as BLCloudIcon.png shows that @2x is tried
    // between name and extension.
    writeImage("BLCloudIcon@2x.png", {16, 16}, 2);
    struct Case {
        const char* name;
        bool found;
        double width, scale;
    } cases[] = {
        {"BLFolderIcon.png", true, 16, 1},
        {"BLFolderIcon", true, 16, 1},
        {"BLCloudIcon.png", true, 16, 2},
        {"BLCloudIcon", true, 16, 2},
        {"Missing.png", false, 0, 0},
        {"../Bundle/BLFolderIcon.png", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto img = objc::sendClass("UIImage", "imageNamed:inBundle:", k.name, bundle_).ref<UIImage>();
        EXPECT_EQ(static_cast<bool>(img), k.found);
        if (img) {
            EXPECT_EQ(img->size().width, k.width);
            EXPECT_EQ(img->scale(), k.scale);
        }
    }
    // The name with .. leads to a file that exists, so the bundle would find it; it must be turned
    // down before the bundle is asked.
    for (const auto& asked : bundle_->asked) EXPECT_EQ(asked.find(".."), std::string::npos) << asked;
}
