// The module as the device loads it: its initialiser is the first code of
// its own that runs, so no global of it may need a constructor at load; it
// exports its entry point only, and needs nothing that only the host has.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/launcher.h"

namespace {

std::string run(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// The names in `nm -D` output, without their version suffixes; with `types`,
// only the symbols of those nm types.
std::set<std::string> dynamicNames(const std::string& nmOutput, const std::string& types = {}) {
    std::set<std::string> names;
    std::istringstream in(nmOutput);
    for (std::string line; std::getline(in, line);) {
        std::size_t last = line.find_last_of(' ');
        if (last == std::string::npos || last < 2) continue;
        if (!types.empty() && types.find(line[last - 1]) == std::string::npos) continue;
        std::string name = line.substr(last + 1);
        if (auto at = name.find('@'); at != std::string::npos) name.erase(at);
        if (!name.empty()) names.insert(name);
    }
    return names;
}

TEST(Module, HasNoGlobalThatNeedsAConstructorAtLoad) {
    std::string out = run(std::string("nm ") + BRIMLET_MODULE_PATH);
    ASSERT_NE(out.find("brimletLoad"), std::string::npos) << "nm read the module";
    // Sanitizers add numbered constructors of their own; ours carry a file name.
    std::smatch m;
    EXPECT_FALSE(std::regex_search(out, m, std::regex(R"(_GLOBAL__sub_I_[^0-9][^\n]*)"))) << m.str();
}

TEST(Module, ExportsOnlyItsEntryPoint) {
    auto exported = dynamicNames(run(std::string("nm -D --defined-only ") + BRIMLET_MODULE_PATH));
    EXPECT_EQ(exported, std::set<std::string>{"brimletLoad"});
}

TEST(Module, NeedsNoSymbolThatOnlyTheHostProvides) {
    // The host library this test links is the one the mail application is.
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&host::launch), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    // Strong definitions only: an inline function the host also instantiated
    // comes from wherever the module's own libraries have it.
    auto hostDefines = dynamicNames(run(std::string("nm -D --defined-only ") + info.dli_fname), "TDBR");
    ASSERT_TRUE(hostDefines.count("_ZN4host6launchERKNS_13LaunchOptionsE")) << "nm read the host library";
    auto needed = dynamicNames(run(std::string("nm -D --undefined-only ") + BRIMLET_MODULE_PATH));
    ASSERT_FALSE(needed.empty()) << "nm read the module";
    for (const auto& name : needed) EXPECT_EQ(hostDefines.count(name), 0u) << "only the host defines " << name;
    std::string dynamic = run(std::string("readelf -d ") + BRIMLET_MODULE_PATH);
    EXPECT_EQ(dynamic.find("libbrimlet-host"), std::string::npos) << "the module links the host library";
}

}  // namespace
