// The driver of bench/upload_vs_curl.sh, two commands:
//   bench_upload serve
//     starts the cloud emulator over a temporary tree with a folder "Bench"
//     and prints "BASE TREE FOLDER" (SkyDrive's id of the folder) and an
//     access token of each service in the table's order on one line, then
//     serves until its input closes;
//   bench_upload upload BASE TOKEN SERVICE FOLDER FILE
//     uploads FILE (a real path) into FOLDER of the account through
//     BLCloudUpload, every host role pointed at BASE, and prints the seconds
//     it took and the name the copy got; fails when the upload does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "cloud/cloud_upload.h"
#include "cloud/service.h"
#include "cloudemu/emulator.h"
#include "foundation/device.h"
#include "foundation/run_loop.h"
#include "platform.h"
#include "support/served_tree.h"

namespace {

int serve() {
    testsupport::ServedTree served("brimlet-bench-upload");
    std::filesystem::create_directories(served.tree() + "/Bench");
    if (auto started = served.start(); !started) {
        std::cerr << started.error().message() << "\n";
        return 1;
    }
    cloudemu::Emulator& emu = *served.emulator();
    const std::string token = emu.issueTokens(cloudemu::SkyDrive).access;
    if (!bl::setServiceHosts(emu.hostSettings())) return 1;
    // The folder's id, as a client finds it.
    bl::BLUploadTarget account;
    account.service = bl::kSkyDrive;
    account.account = foundation::NSDictionary::create();
    account.account->setObjectForKey(objc::Value(token), "token");
    std::string folder;
    bool done = false;
    bl::findOrMakeTopFolder(account, "Bench", [&](foundation::Result<bl::BLUploadTarget> t) {
        if (t) folder = t->folder;
        done = true;
    });
    foundation::RunLoop::main().runUntil([&] { return done; }, 30);
    if (folder.empty()) return 1;
    std::cout << emu.baseURL() << " " << served.tree() << " " << folder;
    for (int s = 0; s < bl::kServiceCount; ++s)
        std::cout << " " << (s == bl::kSkyDrive ? token : emu.issueTokens(s).access);
    std::cout << std::endl;
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

int upload(const std::string& base, const std::string& token, const std::string& service, const std::string& folder,
           const std::string& file) {
    std::map<std::string, std::string> hosts;
    for (const auto& [role, url] : bl::defaultServiceHosts()) hosts[role] = base;
    if (!bl::setServiceHosts(hosts)) return 1;
    const std::filesystem::path path(file);
    foundation::Device::setRoot(path.parent_path().string());
    bl::BLUploadTarget target;
    target.service = bl::serviceIndexNamed(service);
    target.account = foundation::NSDictionary::create();
    target.account->setObjectForKey(objc::Value(token), "token");
    target.folder = folder;
    const auto t0 = std::chrono::steady_clock::now();
    auto started = bl::BLCloudUpload::start(target, "/" + path.filename().string(), path.filename().string());
    if (!started) {
        std::cerr << started.error().message() << "\n";
        return 1;
    }
    objc::Ref<bl::BLCloudUpload> u = *started;
    foundation::RunLoop::main().runUntil([&] { return u->hasEnded(); }, 3600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!u->didSucceed()) {
        std::cerr << "upload failed: " << (u->error() ? u->error()->description() : "cancelled") << "\n";
        return 1;
    }
    std::printf("%.4f %s\n", seconds, u->item().name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::initialize();
    foundation::RunLoop::main().adoptCurrentThread();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "serve") return serve();
    if (command == "upload" && argc == 7) return upload(argv[2], argv[3], argv[4], argv[5], argv[6]);
    std::cerr << "usage: bench_upload serve | upload BASE TOKEN SERVICE FOLDER FILE\n";
    return 2;
}
