/*
 * Tests of the LFClient class, reached by sending it selectors by name and judged by two things:
 * the value or error it hands back, and the state of the disk seen through std::filesystem and
 * plain system calls. The fixture gives a test its own temporary device root, so "/a/b" in a
 * message means root_ + "/a/b" on the real disk. A second folder beside that root stands for
 * everything a device path must not reach. Failures arrive as a nil or false result plus an
 * optional error object, whose code is compared with errno values.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "objc/runtime.h"

namespace fs = std::filesystem;
using foundation::NSData;
using objc::Object;
using objc::Ref;
using objc::Value;

namespace {

// Holds the two temporary folders and the device root that was set before the test. That root is
// process-wide state, so it has to be put back for whatever runs next.
class FileAccess : public ::testing::Test {
protected:
    // mkdtemp rewrites the trailing X characters in place, which is why the templates are writable
    // arrays and not string literals. The old root is read before setRoot replaces it.
    void SetUp() override {
        char a[] = "/tmp/brimlet-lf-root-XXXXXX";
        char b[] = "/tmp/brimlet-lf-outside-XXXXXX";
        root_ = mkdtemp(a);
        outside_ = mkdtemp(b);
        previous_ = foundation::Device::root();
        foundation::Device::setRoot(root_);
    }
    // The root is restored before its folder disappears. remove_all deletes symbolic links without
    // following them, so links from root_ into outside_ do no harm here.
    void TearDown() override {
        foundation::Device::setRoot(previous_);
        fs::remove_all(root_);
        fs::remove_all(outside_);
    }
    // The real path of a device path, for checking from outside the library.
    std::string real(const std::string& devicePath) const { return root_ + devicePath; }
    // Creates missing parent folders first, so a test can name a deep path directly. The stream is
    // a temporary that closes at the end of the statement, so the bytes are written out before the
    // next step looks at the file.
    void put(const std::string& devicePath, const std::string& bytes) const {
        fs::create_directories(fs::path(real(devicePath)).parent_path());
        std::ofstream(real(devicePath), std::ios::binary) << bytes;
    }
    // A failed read gives "" just as an empty file does.
    static std::string contents(const std::string& realPath) { return foundation::readWholeFile(realPath).valueOr(""); }

    std::string root_, outside_, previous_;
};

// Forwards its arguments unchanged to the class method; callers turn the returned Value into a
// bool, number or object themselves.
template <class... A>
Value client(std::string_view sel, A&&... args) {
    return objc::sendClass("LFClient", sel, std::forward<A>(args)...);
}
long long code(const Ref<Object>& error) { return objc::send(error, "code").toInt(); }
std::string domain(const Ref<Object>& error) { return objc::send(error, "domain").str(); }

// Within this namespace the name hides the system call, so tests that need a raw descriptor write
// ::open. A null error pointer means the caller wants no error object.
Value open(const std::string& path, const char* mode, Ref<Object>* error) {
    return client("openFileAtPath:mode:error:", path, mode, error);
}
// Returns the marker "<nil>" when no data object comes back, so a nil result can't pass for an
// empty read.
std::string readAll(const Value& handle) {
    Value data = objc::send(handle, "readDataToEndOfFile");
    return data.as<NSData>() ? data.as<NSData>()->bytes() : "<nil>";
}
// Listing the folder itself holds a descriptor open, which may be counted too. Only the difference
// between two calls has meaning, not the number itself.
int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(FileAccess, OpenModes) {
    Ref<Object> err;
    {
        // The handle lives in its own block so that it is released before the file is inspected or
        // opened again.
        Value h = open("/var/mobile/new.txt", "wb", &err);
        EXPECT_TRUE(h.isNil()) << "the folder does not exist";
        EXPECT_EQ(code(err), ENOENT);
    }
    fs::create_directories(real("/var/mobile"));
    {
        Value h = open("/var/mobile/new.txt", "wb", &err);
        ASSERT_FALSE(h.isNil());
        EXPECT_TRUE(objc::send(h, "writeData:", NSData::create("hello world")).toBool());
    }
    EXPECT_EQ(contents(real("/var/mobile/new.txt")), "hello world");
    {
        Value h = open("/var/mobile/new.txt", "rb", &err);
        Value data = objc::send(h, "availableData");
        ASSERT_NE(data.as<NSData>(), nullptr);
        EXPECT_EQ(data.as<NSData>()->bytes(), "hello world");
        EXPECT_FALSE(objc::send(h, "writeData:", NSData::create("x")).toBool()) << "read-only handle";
    }
    {
        Value h = open("/var/mobile/new.txt", "wb", nullptr);  // empties; no error slot
        ASSERT_FALSE(h.isNil());
    }
    EXPECT_EQ(contents(real("/var/mobile/new.txt")), "");

    // EEXIST relies on new.txt remaining from the steps above. The two bad modes name a file that
    // doesn't exist yet expect EINVAL, so the mode must be judged before the path is looked up. A
    // plain read-only open(2) of a folder succeeds on Linux, so EISDIR needs a check of its own.
    struct Case {
        const char* path;
        const char* mode;
        int code;
    } failures[] = {
        {"/var/mobile/new.txt", "wxb", EEXIST}, {"/var/mobile/missing", "rb", ENOENT}, {"/var/mobile", "rb", EISDIR},
        {"/var/mobile/x", "q", EINVAL},         {"/var/mobile/x", "rxb", EINVAL},      {"relative/path", "rb", EINVAL},
    };
    for (const auto& c : failures) {
        // A new slot per case, so an error left by the previous one can't satisfy the checks.
        Ref<Object> e;
        EXPECT_TRUE(open(c.path, c.mode, &e).isNil()) << c.path << " " << c.mode;
        ASSERT_TRUE(e) << c.path;
        EXPECT_EQ(domain(e), "NSPOSIXErrorDomain");
        EXPECT_EQ(code(e), c.code) << c.path << " " << c.mode;
        // The same failure with no slot must still return nil and not write through the null
        // pointer.
        EXPECT_TRUE(open(c.path, c.mode, nullptr).isNil());
    }
    Value fresh = open("/var/mobile/fresh.txt", "wxb", &err);
    ASSERT_FALSE(fresh.isNil());
    EXPECT_TRUE(objc::send(fresh, "writeData:", NSData::create("once")).toBool());
}

TEST_F(FileAccess, ErrorTextNamesThePath) {
    Ref<Object> err;
    EXPECT_TRUE(open("/nowhere/report.pdf", "rb", &err).isNil());
    std::string text = objc::send(err, "localizedDescription").str();
    EXPECT_NE(text.find("report.pdf"), std::string::npos) << text;
    EXPECT_EQ(text.find(root_), std::string::npos) << "the real path stays private: " << text;
}

TEST_F(FileAccess, HandleClosesWhenReleased) {
    put("/f", "data");
    int before = openDescriptors();
    {
        Value h = open("/f", "rb", nullptr);
        ASSERT_FALSE(h.isNil());
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
    // This handle is closed while the object is still alive, unlike the one above, which closes on
    // release. Reading it afterwards must give empty data, not nil.
    Value h = open("/f", "rb", nullptr);
    objc::send(h, "closeFile");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(readAll(h), "") << "a closed handle reads nothing";
}

TEST_F(FileAccess, LinkRaisesTheCountAndNeverOverwrites) {
    put("/a/src.bin", "source");
    put("/a/taken.bin", "keep me");
    // Reads the link count through the client itself and also insists that the number is unsigned.
    auto count = [](const std::string& p) {
        auto attrs = client("attributesOfItemAtPath:error:", p, nullptr);
        Value n = objc::send(attrs, "objectForKey:", "NSFileReferenceCount");
        EXPECT_TRUE(n.isUnsigned());
        return n.toUInt();
    };
    EXPECT_EQ(count("/a/src.bin"), 1u);
    Ref<Object> err;
    EXPECT_TRUE(client("linkItemAtPath:toPath:error:", "/a/src.bin", "/a/linked.bin", &err).toBool());
    EXPECT_EQ(count("/a/src.bin"), 2u);
    EXPECT_EQ(contents(real("/a/linked.bin")), "source");

    // The link's name exists although its target doesn't. Linking onto it must report EEXIST, and
    // not follow it and create the target outside the root.
    symlink((outside_ + "/dangling").c_str(), real("/a/dangling").c_str());
    for (const char* dst : {"/a/taken.bin", "/a/linked.bin", "/a/dangling"}) {
        Ref<Object> e;
        EXPECT_FALSE(client("linkItemAtPath:toPath:error:", "/a/src.bin", dst, &e).toBool()) << dst;
        EXPECT_EQ(code(e), EEXIST) << dst;
    }
    EXPECT_EQ(contents(real("/a/taken.bin")), "keep me");
    EXPECT_FALSE(fs::exists(outside_ + "/dangling"));
    // Still 2, the source plus linked.bin: the three refused attempts added no name.
    EXPECT_EQ(count("/a/src.bin"), 2u);
}

TEST_F(FileAccess, CopyNeverOverwrites) {
    put("/src.txt", "new");
    put("/dst.txt", "old");
    fs::create_directories(real("/dir"));
    // An existing folder counts as taken; the copy isn't placed inside it. Copying a file onto
    // itself is included because opening the destination for truncation would empty the source.
    for (const char* dst : {"/dst.txt", "/dir", "/src.txt"}) {
        Ref<Object> e;
        EXPECT_FALSE(client("copyItemAtPath:toPath:error:", "/src.txt", dst, &e).toBool()) << dst;
        EXPECT_EQ(code(e), EEXIST) << dst;
    }
    EXPECT_EQ(contents(real("/dst.txt")), "old");
    EXPECT_EQ(contents(real("/src.txt")), "new");
    EXPECT_TRUE(fs::is_empty(real("/dir")));
}

TEST_F(FileAccess, LargeSparseFileIsStreamed) {
    const off_t size = 96ll << 20;
    int fd = ::open(real("/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Only these few bytes are written, leaving holes between them. "tail" starts at size - 4 and
    // so ends exactly at 96 MiB, which fixes the file's length.
    const std::pair<off_t, std::string> marks[] = {{0, "head"}, {size / 2, "middle"}, {size - 4, "tail"}};
    for (auto& [at, text] : marks) ASSERT_EQ(pwrite(fd, text.data(), text.size(), at), ssize_t(text.size()));
    close(fd);

    struct rusage before {
    }, after{};
    getrusage(RUSAGE_SELF, &before);
    Ref<Object> err;
    ASSERT_TRUE(client("copyItemAtPath:toPath:error:", "/big.bin", "/copy.bin", &err).toBool());
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a high-water mark in KiB on Linux. The allowance of 32 * 1024 KiB is 32 MiB, a
    // third of the file, so holding the whole file in memory would exceed it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "KiB of peak memory grew while copying";

    struct stat st {};
    ASSERT_EQ(stat(real("/copy.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    fd = ::open(real("/copy.bin").c_str(), O_RDONLY);
    for (auto& [at, text] : marks) {
        std::string got(text.size(), '\0');
        ASSERT_EQ(pread(fd, got.data(), got.size(), at), ssize_t(got.size()));
        EXPECT_EQ(got, text);
    }
    // Starts with a nonzero byte so that a read delivering nothing can't look like zeros. Offset 1
    // MiB falls in the hole between "head" and "middle", which sits at 48 MiB.
    char zero[8] = {1};
    pread(fd, zero, sizeof zero, 1 << 20);
    EXPECT_EQ(std::string(zero, 8), std::string(8, '\0'));
    close(fd);
}

// A file-size limit makes the kernel refuse writes past 1 MiB: the copy fails
// midway, deterministically, and must leave nothing behind.
TEST_F(FileAccess, FailedCopyRemovesItsPartialDestination) {
    put("/tree/small.txt", "small");
    // Four times the limit set below, and written before the limit applies.
    put("/tree/sub/big.bin", std::string(4 << 20, 'b'));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; when it is ignored, the oversized write fails with
    // EFBIG instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit drops, so the old value can be restored without privileges.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Results are kept and checked after the limit and signal handler are restored, because both
    // affect the whole process.
    Ref<Object> fileErr, treeErr;
    bool fileCopied = client("copyItemAtPath:toPath:error:", "/tree/sub/big.bin", "/big-copy.bin", &fileErr).toBool();
    bool treeCopied = client("copyItemAtPath:toPath:error:", "/tree", "/tree-copy", &treeErr).toBool();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(fileCopied);
    EXPECT_EQ(code(fileErr), EFBIG);
    EXPECT_FALSE(fs::exists(real("/big-copy.bin")));
    EXPECT_FALSE(treeCopied);
    EXPECT_EQ(code(treeErr), EFBIG);
    // The whole destination folder must go, including anything copied before big.bin failed.
    EXPECT_FALSE(fs::exists(real("/tree-copy")));
    EXPECT_EQ(fs::file_size(real("/tree/sub/big.bin")), 4u << 20);
}

TEST_F(FileAccess, CopiesAFolderTree) {
    put("/t/a.txt", "A");
    put("/t/sub/deeper/b.txt", "B");
    fs::create_directories(real("/t/empty"));
    symlink("a.txt", real("/t/link").c_str());
    Ref<Object> err;
    ASSERT_TRUE(client("copyItemAtPath:toPath:error:", "/t", "/u", &err).toBool());
    EXPECT_EQ(contents(real("/u/a.txt")), "A");
    EXPECT_EQ(contents(real("/u/sub/deeper/b.txt")), "B");
    EXPECT_TRUE(fs::is_directory(real("/u/empty")));
    // The link is recreated with its own text, "a.txt", and not replaced by the contents of its
    // target.
    EXPECT_EQ(fs::read_symlink(real("/u/link")), "a.txt");

    Ref<Object> e;
    // The destination lies inside the source, so a naive walk would keep finding its own output.
    // It must be refused before anything is created.
    EXPECT_FALSE(client("copyItemAtPath:toPath:error:", "/t", "/t/sub/inside", &e).toBool());
    EXPECT_EQ(code(e), EINVAL);
    EXPECT_FALSE(fs::exists(real("/t/sub/inside")));
}

TEST_F(FileAccess, PathsNeverLeaveTheDeviceRoot) {
    std::ofstream(outside_ + "/secret.txt") << "secret";
    symlink(outside_.c_str(), real("/escape").c_str());
    put("/inside.txt", "in");
    const std::string outsideName = fs::path(outside_).filename().string();
    // The first two climb out with "..": appended to the root, "/../" + outsideName resolves to
    // the sibling folder in /tmp. The other two go through the symbolic link, one to an existing
    // file and one to a name that could be created.
    const std::string escapes[] = {"/../" + outsideName + "/secret.txt", "/var/../../" + outsideName + "/secret.txt",
                                   "/escape/secret.txt", "/escape/new.txt"};
    for (const auto& p : escapes) {
        SCOPED_TRACE(p);
        auto refused = [](const Ref<Object>& e) { return code(e) == EACCES || code(e) == EPERM; };
        // One slot per call, so a refusal is credited to the call that produced it.
        Ref<Object> e1, e2, e3, e4, e5, e6, e7, e8;
        EXPECT_TRUE(open(p, "rb", &e1).isNil());
        EXPECT_TRUE(refused(e1));
        EXPECT_TRUE(open(p, "wb", &e2).isNil());
        EXPECT_TRUE(refused(e2));
        EXPECT_TRUE(open(p, "wxb", &e3).isNil());
        EXPECT_TRUE(refused(e3));
        EXPECT_FALSE(client("fileExistsAtPath:", p).toBool());
        EXPECT_FALSE(client("removeItemAtPath:error:", p, &e4).toBool());
        EXPECT_TRUE(refused(e4));
        EXPECT_FALSE(client("copyItemAtPath:toPath:error:", p, "/stolen.txt", &e5).toBool());
        EXPECT_TRUE(refused(e5));
        EXPECT_FALSE(client("copyItemAtPath:toPath:error:", "/inside.txt", p, &e6).toBool());
        EXPECT_TRUE(refused(e6));
        EXPECT_FALSE(client("linkItemAtPath:toPath:error:", "/inside.txt", p, &e7).toBool());
        EXPECT_TRUE(refused(e7));
        EXPECT_TRUE(client("attributesOfItemAtPath:error:", p, &e8).isNil());
        EXPECT_TRUE(refused(e8));
        EXPECT_FALSE(client("createDirectoryAtPath:withIntermediateDirectories:attributes:error:", p + "/d", true,
                            Value(), nullptr)
                         .toBool());
    }
    EXPECT_TRUE(client("contentsOfDirectoryAtPath:error:", "/escape", nullptr).isNil());
    EXPECT_FALSE(fs::exists(real("/stolen.txt")));
    EXPECT_EQ(contents(outside_ + "/secret.txt"), "secret");
    // One entry means only secret.txt is there: no new.txt, link or folder was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
}

TEST_F(FileAccess, RemovesTreesButNotWhatLinksPointTo) {
    std::ofstream(outside_ + "/keep.txt") << "keep";
    put("/tree/a/b/c.txt", "c");
    put("/tree/d.txt", "d");
    // One link lies deep in the tree and one at the top. Removing either must delete the link and
    // leave keep.txt behind it alone.
    symlink(outside_.c_str(), real("/tree/a/out").c_str());
    symlink(outside_.c_str(), real("/out").c_str());
    Ref<Object> err;
    EXPECT_TRUE(client("removeItemAtPath:error:", "/tree", &err).toBool());
    EXPECT_FALSE(fs::exists(real("/tree")));
    EXPECT_TRUE(client("removeItemAtPath:error:", "/out", &err).toBool()) << "the link itself lies inside";
    EXPECT_FALSE(fs::is_symlink(real("/out")));
    EXPECT_EQ(contents(outside_ + "/keep.txt"), "keep");

    Ref<Object> missing, whole;
    EXPECT_FALSE(client("removeItemAtPath:error:", "/tree", &missing).toBool());
    EXPECT_EQ(code(missing), ENOENT);
    // The device root itself can't be removed, even though it is a valid path.
    EXPECT_FALSE(client("removeItemAtPath:error:", "/", &whole).toBool());
    EXPECT_EQ(code(whole), EPERM);
    EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(FileAccess, FoldersAttributesAndListings) {
    const char* sel = "createDirectoryAtPath:withIntermediateDirectories:attributes:error:";
    Ref<Object> err;
    EXPECT_TRUE(client(sel, "/var/mobile/Library/Caches/x", true, Value(), &err).toBool());
    EXPECT_TRUE(client(sel, "/var/mobile/Library/Caches/x", true, Value(), &err).toBool()) << "exists: still YES";
    EXPECT_TRUE(fs::is_directory(real("/var/mobile/Library/Caches/x")));
    put("/file", "12345");
    Ref<Object> e1, e2;
    EXPECT_FALSE(client(sel, "/file", true, Value(), &e1).toBool());
    EXPECT_EQ(code(e1), EEXIST);
    // Without intermediate folders, a missing parent is an error, not something to create.
    EXPECT_FALSE(client(sel, "/no/such/parent", false, Value(), &e2).toBool());
    EXPECT_EQ(code(e2), ENOENT);

    EXPECT_TRUE(client("fileExistsAtPath:", "/file").toBool());
    EXPECT_TRUE(client("fileExistsAtPath:", "/var/mobile").toBool());
    EXPECT_FALSE(client("fileExistsAtPath:", "/nothing").toBool());

    auto attrs = client("attributesOfItemAtPath:error:", "/file", nullptr);
    auto get = [&](const char* key) { return objc::send(attrs, "objectForKey:", key); };
    EXPECT_EQ(get("NSFileType").str(), "NSFileTypeRegular");
    EXPECT_EQ(get("NSFileSize").toUInt(), 5u);
    Value when = get("NSFileModificationDate");
    auto* date = when.as<foundation::NSDate>();
    ASSERT_NE(date, nullptr);
    struct stat st {};
    stat(real("/file").c_str(), &st);
    // One millisecond leaves room for rounding in the double.
    EXPECT_NEAR(date->timeIntervalSince1970(), double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9, 1e-3);
    EXPECT_EQ(objc::send(client("attributesOfItemAtPath:error:", "/var", nullptr), "objectForKey:", "NSFileType").str(),
              "NSFileTypeDirectory");

    // Created out of order, to show that the listing is sorted. The expected order goes by byte
    // value: "C" (67) before "a" (97), and "a" before the longer "a1".
    for (const char* name : {"b", "a", "C", "a1"}) put(std::string("/list/") + name, "");
    Value listing = client("contentsOfDirectoryAtPath:error:", "/list", nullptr);
    auto* names = listing.as<foundation::NSArray>();
    ASSERT_NE(names, nullptr);
    std::string joined;
    for (auto& n : names->items()) joined += n.str() + ",";
    EXPECT_EQ(joined, "C,a,a1,b,");
    Ref<Object> e3;
    EXPECT_TRUE(client("contentsOfDirectoryAtPath:error:", "/file", &e3).isNil());
    EXPECT_EQ(code(e3), ENOTDIR);
}

}  // namespace
