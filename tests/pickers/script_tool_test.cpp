// The picker verbs in the brimlet command's scripts, against the fresh
// device root it prepares (which must hold the photo library).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The status stays at -1 when the command could not be started or did not exit normally, so it
// cannot pass for an exit code.
struct ScriptRun {
    int status = -1;
    std::string output;
};

// Writes the script to a directory named after the process id, so test processes running side by
// side keep apart, then blocks until the tool ends.
ScriptRun runScript(const std::string& script) {
    auto dir = std::filesystem::temp_directory_path() / ("brimlet-picker-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "pick.script";
    // The temporary stream closes at the end of this statement, so the tool finds the complete
    // script.
    std::ofstream(file) << script;
    // The pipe carries standard output only; merging standard error into it lets tests search the
    // error messages too.
    std::string command = std::string(BRIMLET_TOOL_PATH) + " run '" + file.string() + "' 2>&1";
    ScriptRun r;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
        int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // With an error code passed in, a failed cleanup does not throw and the result is still
    // returned.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return r;
}

TEST(PickerScript, PicksFromTheLibraryOfAFreshDeviceAndSaysWhatIsMissing) {
    ScriptRun ok = runScript(
        "device pad\nlaunch\ncompose\nwait\ntap outside\nwait\ntap item \"Add\"\ntap button 1\nwait\n"
        "print screen\nexpect \"Video 4\"\npick photos 3,4,1\nwait\nprint screen\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("UITableViewCell \"Photo 3\""), std::string::npos) << ok.output;
    // After Done the picker has gone.
    EXPECT_EQ(ok.output.rfind("UIImagePickerLibraryScreen"), ok.output.find("UIImagePickerLibraryScreen")) << ok.output;

    ScriptRun missing = runScript("device phone\nlaunch\ncompose\ntake photo\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("line 4: no camera picker on screen"), std::string::npos) << missing.output;
}

}  // namespace
