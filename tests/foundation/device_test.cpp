/*
 * Checks how paths on an emulated device map to real paths below a root folder and back, and that
 * paths leading out of the root are refused. The fixture builds a small tree with links that stay
 * inside, leave, dangle or loop, next to a second folder that plays the outside. The device root
 * is shared by the whole process, so it has to be set to the right folder before any path is
 * mapped. The last test fills a fresh root and looks for some of the system files in it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/device.h"
#include "temp_device.h"

using foundation::Device;
namespace fs = std::filesystem;

namespace {

// Both folders are made before SetUp runs, device first and outside second, as the members are
// declared. Each becomes the device root as it is made, so the root must be set back to device.
class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() : device(false), outside(false) {}
    void SetUp() override {
        Device::setRoot(device.root());
        // The expected paths are compared as strings, so the root is resolved first; a temporary
        // folder that is itself reached through a link would otherwise never match.
        root = fs::canonical(device.root()).string();
        fs::create_directories(root + "/var/mobile/Media");
        fs::create_directories(root + "/private/var/stash");
        std::ofstream(root + "/var/mobile/Media/a.txt") << "a";
        outsideDir = fs::canonical(outside.root()).string();
        // The file really exists, so a refusal of abs-out/secret cannot be put down to a missing
        // target.
        std::ofstream(outsideDir + "/secret") << "s";
        link(outsideDir, "/var/mobile/abs-out");                  // absolute, outside
        // Counted from /var/mobile/Media, three steps up reach the root and the fourth leaves it.
        link("../../../..", "/var/mobile/Media/rel-out");         // relative, climbs above the root
        link(outsideDir + "/not-yet", "/var/mobile/dangling");    // dangling, outside
        link(root + "/private/var/stash", "/var/mobile/abs-in");  // absolute, inside
        link("../../private/var/stash", "/var/mobile/rel-in");    // relative, inside
        link("loop-b", "/var/mobile/loop-a");
        link("loop-a", "/var/mobile/loop-b");
    }
    // Target first, then the link's place on the device. The target is stored as given, so an
    // absolute one is a real path of the host and not a device path.
    void link(const std::string& target, const std::string& devicePath) {
        ASSERT_EQ(symlink(target.c_str(), (root + devicePath).c_str()), 0) << devicePath;
    }
    TempDevice device;
    TempDevice outside;  // only a folder beside the root
    std::string root;
    std::string outsideDir;
};

TEST_F(DeviceTest, DevicePathsMapBelowTheRootAndNeverLeaveIt) {
    // TempDevice `outside` made itself the root last; take the device back.
    Device::setRoot(device.root());
    struct Case {
        const char* devicePath;
        const char* expected;  // below the root; nullptr: refused
    };
    // The root maps to itself without a trailing slash. A file that does not exist yet still maps,
    // so that it can be created. Climbing above the root is refused and not cut off at the root,
    // and a path without a leading slash is refused as well.
    const Case cases[] = {
        {"/", ""},
        {"/var/mobile/Media/a.txt", "/var/mobile/Media/a.txt"},
        {"/var/mobile/Media/new/file.bin", "/var/mobile/Media/new/file.bin"},
        {"/var//mobile/./Media/", "/var/mobile/Media"},
        {"/var/mobile/../mobile/Media/a.txt", "/var/mobile/Media/a.txt"},
        {"/var/mobile/abs-in/x", "/private/var/stash/x"},
        {"/var/mobile/rel-in", "/private/var/stash"},
        {"/..", nullptr},
        {"/var/../../etc/passwd", nullptr},
        {"/var/mobile/abs-out/secret", nullptr},
        {"/var/mobile/abs-out", nullptr},
        {"/var/mobile/Media/rel-out/etc", nullptr},
        {"/var/mobile/dangling", nullptr},
        {"/var/mobile/loop-a/x", nullptr},
        {"var/mobile/Media/a.txt", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devicePath);
        auto real = Device::realPath(c.devicePath);
        if (!c.expected) {
            // The message is evaluated only when the check fails, which is when real holds a value
            // to print.
            EXPECT_FALSE(real) << *real;
            if (!real) {
                EXPECT_FALSE(real.error().why.empty()) << "a refusal says why";
            }
        } else {
            ASSERT_TRUE(real) << real.error().message();
            EXPECT_EQ(*real, root + c.expected);
        }
    }
}

TEST_F(DeviceTest, RealPathsMapBackToDevicePaths) {
    Device::setRoot(device.root());
    // The device path, or "refused: WHY".
    auto mapped = [](const std::string& real) {
        auto r = Device::devicePath(real);
        return r ? *r : "refused: " + r.error().why;
    };
    EXPECT_EQ(mapped(root + "/var/mobile/Media/a.txt"), "/var/mobile/Media/a.txt");
    EXPECT_EQ(mapped(root), "/");
    EXPECT_EQ(mapped(root + "/"), "/");
    EXPECT_EQ(mapped(outsideDir + "/secret"), "refused: it lies outside the device root");
    // The text starts with the root, yet the path climbs out of it, so comparing prefixes alone
    // would not do.
    EXPECT_EQ(mapped(root + "/../x"), "refused: it lies outside the device root");
    // A sibling whose name merely starts with the root's name is outside.
    EXPECT_EQ(mapped(root + "-other/x"), "refused: it lies outside the device root");
    // The file need not exist: the path goes to the host and back and must come out unchanged.
    auto real = Device::realPath("/private/var/stash/f");
    ASSERT_TRUE(real);
    EXPECT_EQ(mapped(*real), "/private/var/stash/f");
}

TEST(DevicePopulate, CopiesTheSystemBundlesIntoAFreshRoot) {
    // This test stands outside the fixture and sets no root itself; it relies on TempDevice making
    // its folder the root.
    TempDevice device(true);
    // Checked first, so that a failed copy shows its own reason and not just a missing file.
    ASSERT_EQ(device.populateError(), "");
    for (const char* p : {"/System/Library/Frameworks/UIKit.framework/Info.plist",
                          "/System/Library/Frameworks/UIKit.framework/fr.lproj/Localizable.strings",
                          "/Applications/Camera.app/Icon.png"}) {
        auto real = Device::realPath(p);
        ASSERT_TRUE(real) << p;
        EXPECT_TRUE(fs::is_regular_file(*real)) << p;
    }
}

}  // namespace
