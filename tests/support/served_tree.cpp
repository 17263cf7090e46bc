/*
 * Owns a temporary folder and the emulator that serves the tree inside it, and removes both in
 * that order.
 */
#include "support/served_tree.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

ServedTree::ServedTree(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // On failure both paths stay empty, which start() reports and the destructor takes as nothing
    // to remove.
    if (!::mkdtemp(pattern.data())) return;
    dir_ = pattern;
    tree_ = dir_ + "/tree";
    std::error_code ec;
    std::filesystem::create_directory(tree_, ec);
}

ServedTree::~ServedTree() {
    emulator_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

foundation::Result<void> ServedTree::start(cloudemu::Options options, const cloudemu::TLSFiles* tls) {
    options.root = tree_;
    // Made before the folder check, so emulator() is not null even after a failed start; started()
    // tells whether it runs.
    emulator_ = std::make_unique<cloudemu::Emulator>(std::move(options));
    // Without a folder of its own there is no tree to serve.
    if (dir_.empty()) return foundation::Failure{"cannot start the cloud emulator", "no temporary folder for its tree"};
    auto started = emulator_->start(0, tls);
    started_ = started.ok();
    return started;
}

}  // namespace testsupport
