// The listing command's reply file, mapped in place: a file that another
// program cuts short while it is mapped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "brimlet/mapped_file.h"

namespace {

// Both tests write a scratch file in the temp directory, map it with 64 bytes of padding
// requested, and read through the mapping: the first past the end of the text, the second after
// the file has been truncated.
TEST(MappedReply, IsItsTextFollowedByZeroedPadding) {
    const auto path = std::filesystem::temp_directory_path() / "brimlet-mapped-reply.json";
    // Ten bytes over 4096, so with 4096-byte pages the text ends just inside its second page and
    // the padding checked below shares that page.
    const std::string text(4096 + 10, 'x');
    // The stream is a temporary, so it is flushed and closed at the semicolon, before the file is
    // mapped.
    std::ofstream(path, std::ios::binary) << text;
    auto file = brimlet::MappedFile::open(path.string(), 64);
    ASSERT_TRUE(file) << foundation::errorText(file);
    EXPECT_EQ(file->text(), text);
    // Must hold before the loop, which reads 64 bytes beyond the text.
    ASSERT_GE(file->readable(), text.size() + 64);
    for (std::size_t i = text.size(); i < text.size() + 64; ++i) ASSERT_EQ(file->text().data()[i], '\0') << i;
    std::filesystem::remove(path);
}

TEST(MappedReplyDeathTest, AFileCutShortWhileMappedFailsWithAMessageInsteadOfASignal) {
    // This style runs the test binary again for the child, which repeats the lines up to
    // EXPECT_EXIT and so writes the file afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto path = std::filesystem::temp_directory_path() / "brimlet-mapped-cut.json";
    // Three 4096-byte blocks, so the read at offset 8192 is within the mapped length but past the
    // end once the file is cut to 0.
    std::ofstream(path, std::ios::binary) << std::string(3 * 4096, 'x');
    EXPECT_EXIT(
        {
            auto file = brimlet::MappedFile::open(path.string(), 64, "reader");
            if (!file) std::_Exit(3);
            if (::truncate(path.c_str(), 0) != 0) std::_Exit(4);
            volatile char c = file->text().data()[2 * 4096];
            (void)c;
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(2), "reader: cannot read .*: the file was cut short while it was read");
    std::filesystem::remove(path);
}

}  // namespace
