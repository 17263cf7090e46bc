#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "foundation/credential_store.h"
#include "foundation/device.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty device root of its own, so a key from one test can't be found by the
// next.
class CredentialStore : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brimlet-keys-XXXXXX";
        // mkdtemp fills in the X's of tmpl in place, so the template has to be a writable array
        // and not a literal.
        root_ = mkdtemp(tmpl);
        previous_ = foundation::Device::root();
        foundation::Device::setRoot(root_);
    }
    void TearDown() override {
        foundation::Device::setRoot(previous_);
        fs::remove_all(root_);
    }
    std::string storeFile() const { return root_ + foundation::kCredentialStorePath; }
    std::string root_, previous_;
};

// The key, or empty when the store failed.
std::string keyOf(std::string_view name) { return foundation::credentialKey(name).valueOr({}); }

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Runs `body` in child processes started together; returns what each wrote.
std::vector<std::string> inChildren(int count, const std::function<std::string()>& body) {
    std::vector<std::pair<pid_t, int>> kids;
    for (int i = 0; i < count; ++i) {
        int fds[2];
        if (pipe(fds) != 0) break;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string out = body();
            ssize_t ignored = write(fds[1], out.data(), out.size());
            (void)ignored;
            // _exit skips the destructors and exit handlers inherited from the parent, so the
            // child doesn't run the test framework's own shutdown.
            _exit(0);
        }
        // The parent must give up its write end, or the read loop below would never reach end of
        // file.
        close(fds[1]);
        kids.emplace_back(pid, fds[0]);
    }
    std::vector<std::string> results;
    // Each pipe is drained before its child is waited for; a child with more output than the pipe
    // holds would otherwise block in write and never exit.
    for (auto [pid, fd] : kids) {
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        results.push_back(out);
    }
    return results;
}

TEST_F(CredentialStore, KeyIsMadeOnceAndKeptPrivate) {
    mode_t old = umask(0);  // the store's privacy must not depend on the umask
    auto made = foundation::credentialKey("tokens");
    umask(old);
    ASSERT_TRUE(made) << made.error().message();
    const std::string a = *made;
    ASSERT_EQ(a.size(), 32u);
    // Asked for again both before and after a second name is added, so adding "other" must neither
    // replace nor disturb the first key.
    EXPECT_EQ(keyOf("tokens"), a);
    std::string b = keyOf("other");
    ASSERT_EQ(b.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(keyOf("tokens"), a);
    EXPECT_EQ(modeOf(storeFile()), 0600u);
    EXPECT_EQ(modeOf(fs::path(storeFile()).parent_path().string()), 0700u);
    // Nothing but the store is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(storeFile()).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CredentialStore, SameKeyAcrossProcessesEvenWhenTheyRace) {
    // No key exists yet when the children start, so all four may try to create the store at once.
    // The size check comes first because four empty results would also be equal.
    auto keys = inChildren(4, [] { return keyOf("shared"); });
    ASSERT_EQ(keys.size(), 4u);
    for (const auto& k : keys) EXPECT_EQ(k.size(), 32u);
    for (const auto& k : keys) EXPECT_EQ(k, keys[0]);
    EXPECT_EQ(keyOf("shared"), keys[0]);
}

TEST_F(CredentialStore, LooseModeIsTightenedAndUnreadableStoreSetAside) {
    std::string key = keyOf("k");
    ASSERT_EQ(key.size(), 32u);
    // Loosens the mode by hand: the next read must still return the old key and bring the file
    // back to 0600.
    chmod(storeFile().c_str(), 0644);
    EXPECT_EQ(keyOf("k"), key);
    EXPECT_EQ(modeOf(storeFile()), 0600u);

    std::ofstream(storeFile(), std::ios::trunc) << "not a store";
    std::string fresh = keyOf("k");
    EXPECT_EQ(fresh.size(), 32u);
    // The old key is lost with the overwritten contents, so a new one is made, and the bad file is
    // kept under another name.
    EXPECT_NE(fresh, key);
    int aside = 0;
    for (auto& e : fs::directory_iterator(fs::path(storeFile()).parent_path()))
        if (e.path().filename().string().starts_with("brimlet.keys.unreadable-")) ++aside;
    EXPECT_EQ(aside, 1);
}

// Where the store's folder cannot be made, or the store is not a file, the
// key fails with the cause and its code, and no key is handed out.
TEST_F(CredentialStore, AStoreThatCannotBeMadeFailsWithItsCause) {
    const fs::path folder = fs::path(storeFile()).parent_path();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // The system error expected, or 0 where the failure has no errno behind it, as when a
        // folder sits in the store's place.
        int code;
        const char* says;
    } cases[] = {
        {"a file where the folder goes",
         [&] {
             fs::create_directories(folder.parent_path());
             std::ofstream(folder.string()) << "x";
         },
         ENOTDIR, "cannot create the credential store folder"},
        {"a folder where the store goes", [&] { fs::create_directories(storeFile()); }, 0,
         "the credential store is not a readable file"},
    };
    for (const auto& c : cases) {
        // Removes what the previous case arranged, so the blocking file of the first doesn't get
        // in the way of the second.
        fs::remove_all(root_ + "/var");
        c.arrange();
        auto key = foundation::credentialKey("tokens");
        ASSERT_FALSE(key) << c.what;
        EXPECT_EQ(key.error().code, c.code) << c.what;
        EXPECT_NE(key.error().message().find(c.says), std::string::npos) << c.what << ": " << key.error().message();
    }
}

TEST_F(CredentialStore, SealedSecretsOpenOnlyUntouchedWithTheirKey) {
    std::string key = keyOf("tokens");
    std::string other = keyOf("other");
    for (std::string secret : {std::string(), std::string("refresh-token-123"), std::string(5000, 'z')}) {
        std::string sealed = foundation::sealSecret(key, secret);
        // Sealing adds 40 bytes: the 17 characters of "refresh-token-123" become 57, and an empty
        // secret becomes 40.
        ASSERT_EQ(sealed.size(), secret.size() + 40);
        EXPECT_EQ(foundation::openSecret(key, sealed), secret);
        EXPECT_NE(foundation::sealSecret(key, secret), sealed) << "nonce must be fresh";
        EXPECT_EQ(foundation::openSecret(other, sealed), std::nullopt);
        // An empty string is found in any string, so the search for plain text would fail for it.
        if (!secret.empty()) {
            EXPECT_EQ(sealed.find(secret), std::string::npos);
        }
        // Any changed byte (nonce, tag or text) and any truncation is refused.
        for (std::size_t at : {std::size_t(0), std::size_t(23), std::size_t(24), std::size_t(39), sealed.size() - 1}) {
            std::string bad = sealed;
            // Flips one bit at both ends of the nonce (0 and 23), both ends of the tag (24 and 39)
            // and at the last byte. For the empty secret the last byte is 39 again.
            bad[at] = static_cast<char>(bad[at] ^ 0x01);
            EXPECT_EQ(foundation::openSecret(key, bad), std::nullopt) << at;
        }
        EXPECT_EQ(foundation::openSecret(key, sealed.substr(0, sealed.size() - 1)), std::nullopt);
    }
    EXPECT_EQ(foundation::openSecret(key, ""), std::nullopt);
    // A key of the wrong length gives an empty result when sealing and nullopt when opening.
    EXPECT_EQ(foundation::sealSecret("short key", "x"), "");
    EXPECT_EQ(foundation::openSecret("short key", foundation::sealSecret(key, "x")), std::nullopt);
}

}  // namespace
