#pragma once
// The cloud emulator on loopback, serving the "tree" folder of a temporary
// folder of its own, for tests and benchmarks. The temporary folder also
// has room beside the tree for what must not be served (a link's target
// outside it, certificates, a device root); it goes when the fixture goes.
#include <memory>
#include <string>

#include "cloudemu/emulator.h"

namespace testsupport {

class ServedTree {
public:
    // Makes the temporary folder, named after `prefix`, and its empty tree.
    explicit ServedTree(const std::string& prefix);
    // Stops the emulator first: it may still be reading the tree.
    ~ServedTree();
    ServedTree(const ServedTree&) = delete;
    ServedTree& operator=(const ServedTree&) = delete;

    // The temporary folder; empty when it could not be made.
    const std::string& dir() const { return dir_; }
    // The folder the emulator serves, below dir().
    const std::string& tree() const { return tree_; }

    // Starts an emulator over the tree on a free port, with `options`
    // otherwise as given; fails saying why when it cannot start (nothing
    // starts when the temporary folder could not be made).
    // Fill the tree before or after, as the test needs.
    foundation::Result<void> start(cloudemu::Options options = {}, const cloudemu::TLSFiles* tls = nullptr);
    bool started() const { return started_; }
    // Null before start().
    cloudemu::Emulator* emulator() const { return emulator_.get(); }

private:
    std::string dir_;
    std::string tree_;
    std::unique_ptr<cloudemu::Emulator> emulator_;
    bool started_ = false;
};

}  // namespace testsupport
