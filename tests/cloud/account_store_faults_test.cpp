// Saving the configuration when the disk fills up or the save is cut short:
// the previous file stays whole and readable, and the user is told.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cloud/account_store.h"
#include "foundation/device.h"
#include "foundation/error.h"
#include "foundation/fd_io.h"
#include "foundation/run_loop.h"

namespace {

namespace fs = std::filesystem;
using bl::BLAccountStore;
using foundation::NSDictionary;
using objc::Value;

class AccountStoreFaults : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        char tmpl[] = "/tmp/brimlet-faults-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root_ = tmpl;
        savedRoot_ = foundation::Device::root();
        foundation::setAlertPresenter([this](const std::string& title, const std::string& message) {
            alerts_.push_back(title + " | " + message);
        });
    }
    void TearDown() override {
        foundation::setAlertPresenter({});
        foundation::Device::setRoot(savedRoot_);
        if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
        fs::remove_all(root_);
    }
    std::string config() const { return root_ + BLAccountStore::kConfigPath; }
    std::string rawFile() const { return foundation::readWholeFile(config()).valueOr(""); }
    // A store with one account, saved: the file the faults must not harm.
    std::string saveFirstVersion(BLAccountStore& store) {
        foundation::Device::setRoot(root_);
        store.loadConfig();
        store.accounts(1)->addObject(Value(NSDictionary::create({{"uid", Value("first")}, {"path", Value("/")}})));
        EXPECT_TRUE(store.saveConfig());
        return rawFile();
    }
    // Enough accounts that the file outgrows what is left.
    static void addManyAccounts(BLAccountStore& store) {
        for (int i = 0; i < 1500; ++i)
            store.accounts(2)->addObject(Value(NSDictionary::create(
                {{"uid", Value("u" + std::to_string(i))}, {"uname", Value(std::string(200, 'n'))}})));
    }
    void expectPreviousFileIntact(const std::string& before) {
        EXPECT_EQ(rawFile(), before);
        auto kept = BLAccountStore::decode(rawFile());
        ASSERT_TRUE(kept);
        BLAccountStore reader;
        reader.loadConfig();
        ASSERT_EQ(reader.accounts(1)->count(), 1u);
        EXPECT_EQ(reader.accounts(2)->count(), 0u);
    }

    std::string root_, savedRoot_;
    bool mounted_ = false;
    std::vector<std::string> alerts_;
};

TEST_F(AccountStoreFaults, AFullFileSystemKeepsThePreviousFileAndTellsTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (::mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = true;
    BLAccountStore store;
    const std::string before = saveFirstVersion(store);
    ASSERT_FALSE(before.empty());
    {
        std::ofstream filler(root_ + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    addManyAccounts(store);
    alerts_.clear();
    EXPECT_FALSE(store.saveConfig("/Full"));
    expectPreviousFileIntact(before);
    EXPECT_FALSE(fs::exists(config() + ".new")) << "the partial file is removed";
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_NE(alerts_[0].find("No space left on device"), std::string::npos) << alerts_[0];
    EXPECT_NE(alerts_[0].find("not saved"), std::string::npos) << alerts_[0];
    // With room again, the next save goes through.
    fs::remove(root_ + "/filler");
    EXPECT_TRUE(store.saveConfig("/Full"));
    EXPECT_EQ((*BLAccountStore::decode(rawFile()))->objectForKey("z2").as<foundation::NSArray>()->count(), 1500u);
}

// The save cut off inside its write: by the file size limit, which either
// ends the process there (as a crash or a kill would) or fails the write.
TEST_F(AccountStoreFaults, AnInterruptedWriteKeepsThePreviousFile) {
    BLAccountStore store;
    const std::string before = saveFirstVersion(store);
    ASSERT_FALSE(before.empty());
    addManyAccounts(store);
    struct Case {
        const char* what;
        bool killed;  // the process dies in the write; else the write fails
    } cases[] = {{"process killed mid-write", true}, {"write refused mid-way", false}};
    for (const auto& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, c.killed ? SIG_DFL : SIG_IGN);
            const rlimit limit{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            alerts_.clear();
            const bool saved = store.saveConfig("/Cut");
            // Exit codes: 0 refused and told, 1 saved, 2 refused silently.
            std::_Exit(saved ? 1 : alerts_.size() == 1 && alerts_[0].find("not saved") != std::string::npos ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.what;
            EXPECT_TRUE(fs::exists(config() + ".new")) << c.what << ": the half-written file is left behind";
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.what;
            EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << ": the user is told";
            EXPECT_FALSE(fs::exists(config() + ".new")) << c.what;
        }
        expectPreviousFileIntact(before);
    }
    // What an interruption leaves does not stand in the way of the next save.
    EXPECT_TRUE(store.saveConfig("/Cut"));
    EXPECT_FALSE(fs::exists(config() + ".new"));
    EXPECT_EQ((*BLAccountStore::decode(rawFile()))->objectForKey("z2").as<foundation::NSArray>()->count(), 1500u);
}

// Closing the browser saves twice; a save that keeps failing for one cause
// tells the user once, and again only after a save went through.
TEST_F(AccountStoreFaults, ASaveFailingAgainForTheSameCauseAlertsOnce) {
    BLAccountStore store;
    saveFirstVersion(store);
    auto block = [&] {
        fs::remove_all(config());
        fs::create_directories(config() + "/in-the-way");
    };
    block();
    alerts_.clear();
    EXPECT_FALSE(store.saveConfig("/a"));
    EXPECT_FALSE(store.saveConfig("/a"));
    EXPECT_EQ(alerts_.size(), 1u);
    fs::remove_all(config());
    EXPECT_TRUE(store.saveConfig("/a"));
    EXPECT_EQ(alerts_.size(), 1u);
    block();
    EXPECT_FALSE(store.saveConfig("/b"));
    ASSERT_EQ(alerts_.size(), 2u) << "a failure after a good save is a new one";
    EXPECT_NE(alerts_[1].find("not saved"), std::string::npos) << alerts_[1];
}

}  // namespace
