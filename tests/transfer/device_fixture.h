#pragma once
// A fresh, empty device root per test, with helpers to make files in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "host/device_paths.h"

class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run side by side out of each
        // other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("brimlet-transfer-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "var/mobile/Saved");
        std::filesystem::create_directories(root_ / "var/mobile/Mail");
        foundation::Device::setRoot(root_.string());
        host::setDeviceRoot(root_.string());
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path real(const std::string& devicePath) const { return root_ / devicePath.substr(1); }
    void write(const std::string& devicePath, const std::string& bytes) const {
        std::filesystem::create_directories(real(devicePath).parent_path());
        std::ofstream(real(devicePath), std::ios::binary) << bytes;
    }
    std::string read(const std::string& devicePath) const {
        return foundation::readWholeFile(real(devicePath)).valueOr("");
    }
    unsigned long links(const std::string& devicePath) const {
        struct stat st {};
        return ::stat(real(devicePath).c_str(), &st) == 0 ? st.st_nlink : 0;
    }
    std::vector<std::string> names(const std::string& deviceFolder) const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(real(deviceFolder))) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path root_;
};
