/*
 * Checks the helpers that read and write whole byte sequences through file descriptors: over a
 * pipe, on files with and without a size limit, at an offset, and on a bad descriptor. Failures
 * are checked by errno code and by wording. The fixture gives each test its own temporary folder
 * and removes it afterwards, and its file() helper itself writes through writeAll.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/fd_io.h"

namespace {

namespace fs = std::filesystem;

// Bytes that show a lost, doubled or reordered block: each position's own.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // The term i / 251 shifts the sequence, which would otherwise repeat every 256 bytes: byte 0
    // is 0, byte 256 is 1 and byte 4096 is 16. Swapped blocks of such sizes therefore differ.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class FdIO : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/fd_io_test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(foundation::writeAll(fd, bytes));
        ::close(fd);
        return path;
    }
    std::string dir_;
};

// More than a pipe holds: both ends must loop over short reads and writes.
TEST_F(FdIO, APipeCarriesEveryByteInOrder) {
    const std::string bytes = pattern(3 << 20);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    foundation::Result<void> written;
    // The writer needs its own thread: 3 MiB do not fit in the pipe, so writing before reading on
    // one thread would block for ever. Closing the write end then gives readAll its end of file.
    std::thread writer([&] {
        written = foundation::writeAll(fds[1], bytes);
        ::close(fds[1]);
    });
    auto read = foundation::readAll(fds[0]);
    // written is set by the other thread and may be read only after the join.
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(written);
    ASSERT_TRUE(read) << read.error().message();
    // A plain truth check keeps a failure from printing megabytes of bytes.
    EXPECT_TRUE(*read == bytes);
}

TEST_F(FdIO, WholeFilesAndWhyOneCannotBeRead) {
    const struct {
        const char* name;
        std::string bytes;
        std::size_t maxBytes;
        int code;  // 0: read whole
        const char* why;
    } cases[] = {
        {"empty", "", foundation::kNoByteLimit, 0, ""},
        {"small", "one line\n", foundation::kNoByteLimit, 0, ""},
        {"large", pattern(5 << 20), foundation::kNoByteLimit, 0, ""},
        {"at-limit", pattern(1000), 1000, 0, ""},
        {"over-limit", pattern(1001), 1000, EFBIG, "larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.bytes);
        // The limit is inclusive: 1000 bytes pass a limit of 1000, and 1001 fail with EFBIG
        // instead of coming back cut short.
        auto read = foundation::readWholeFile(path, c.maxBytes);
        if (c.code == 0) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_TRUE(*read == c.bytes);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, c.code);
            EXPECT_EQ(read.error().message(), "cannot read " + path + ": " + c.why);
        }
    }
    auto missing = foundation::readWholeFile(dir_ + "/none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().message(), "cannot read " + dir_ + "/none: No such file or directory");
    // A directory can be opened for reading on POSIX systems but not read as a file, so this must
    // end in EISDIR and not in an empty result.
    auto folder = foundation::readWholeFile(dir_);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, EISDIR);
}

TEST_F(FdIO, WritesAtAnOffsetLeaveTheRestAlone) {
    const std::string path = file("f", std::string(10, '.'));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(foundation::writeAllAt(fd, "abc", 4));
    // The file has 10 bytes and the write starts at 12, so bytes 10 and 11 read back as zero and
    // the length becomes 13. The expected string needs its length spelled out because of those
    // zeros.
    ASSERT_TRUE(foundation::writeAllAt(fd, "Z", 12));  // past the end: a hole before it
    ::close(fd);
    auto read = foundation::readWholeFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::string("....abc...\0\0Z", 13));
}

TEST_F(FdIO, AClosedDescriptorFailsWithItsErrno) {
    // With no path involved, the message has only the bare action and the errno code.
    auto read = foundation::readAll(-1);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, EBADF);
    EXPECT_EQ(read.error().what, "cannot read");
    auto written = foundation::writeAll(-1, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EBADF);
    EXPECT_EQ(written.error().what, "cannot write");
    EXPECT_TRUE(foundation::writeAll(-1, ""));  // nothing to write touches nothing
}

}  // namespace
