// The brimlet command's own options: usage, version and refused options,
// each command in a fresh process as a user runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fd_io.h"
#include "support/subprocess.h"

namespace {

using testing_support::runProgram;

const char* const kCommands[] = {"demo", "hooks", "run", "shell", "serve", "listing", "config", "emulator"};

TEST(Commands, EveryCommandShowsItsUsageForHelp) {
    for (const std::string name : kCommands) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{name, "--help"}, std::vector<std::string>{"help", name}}) {
            const std::string label = ::testing::PrintToString(args);
            auto r = runProgram(BRIMLET_TOOL_PATH, args);
            EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
            EXPECT_EQ(r.out.rfind("usage: brimlet " + name + " ", 0), 0u) << label << "\n" << r.out;
            EXPECT_EQ(r.err, "") << label;
        }
        // Help wins over the rest of the line: nothing is run.
        auto r = runProgram(BRIMLET_TOOL_PATH, {name, "show", "--no-such-option", "--help"});
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        EXPECT_EQ(r.out, runProgram(BRIMLET_TOOL_PATH, {"help", name}).out) << name;
    }
}

TEST(Commands, HelpOfAnUnknownCommandIsRefused) {
    auto r = runProgram(BRIMLET_TOOL_PATH, {"help", "frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown command 'frobnicate'"), std::string::npos) << r.err;
}

TEST(Commands, VersionIsTheProjects) {
    std::smatch m;
    const std::string cmake =
        foundation::readWholeFile(std::string(BRIMLET_SOURCE_DIR) + "/CMakeLists.txt").valueOr("");
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(Brimlet\s+VERSION\s+([0-9][0-9.]*))")));
    auto r = runProgram(BRIMLET_TOOL_PATH, {"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "brimlet " + m[1].str() + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(Commands, AnUnknownOptionShowsTheCommandsUsage) {
    const std::vector<std::string> cases[] = {
        {"demo", "--bogus"},           {"hooks", "--bogus"},    {"run", "--bogus"},
        {"shell", "--bogus"},          {"serve", "--bogus"},    {"listing", "dropbox", "--bogus"},
        {"config", "show", "--bogus"}, {"emulator", "--bogus"},
    };
    for (const auto& args : cases) {
        const std::string label = ::testing::PrintToString(args);
        auto r = runProgram(BRIMLET_TOOL_PATH, args);
        EXPECT_EQ(r.status, 2) << label;
        EXPECT_EQ(r.out, "") << label;
        EXPECT_NE(r.err.find("usage: brimlet " + args[0] + " "), std::string::npos) << label << "\n" << r.err;
    }
}

TEST(Commands, HooksRefusesAClassTheHostDoesNotHave) {
    for (const char* name : {"MFTypeReportr", "MFNoSuchController", ""}) {
        auto r = runProgram(BRIMLET_TOOL_PATH, {"hooks", "--without-class", name});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find(std::string("the host has no class '") + name + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("MFTypeReporter"), std::string::npos) << r.err;
    }
}

}  // namespace
