// The module as the device loads it: its initialiser is the first code of
// its own that runs, so no global of it may need a constructor at load.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

TEST(Module, HasNoGlobalThatNeedsAConstructorAtLoad) {
    std::string command = std::string("nm ") + BRIMLET_MODULE_PATH + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;
    ASSERT_NE(out.find("brimletLoad"), std::string::npos) << "nm read the module";
    // Sanitizers add numbered constructors of their own; ours carry a file name.
    std::smatch m;
    EXPECT_FALSE(std::regex_search(out, m, std::regex(R"(_GLOBAL__sub_I_[^0-9][^\n]*)"))) << m.str();
}

}  // namespace
