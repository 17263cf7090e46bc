// `brimlet run` end to end, each script in a fresh process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/subprocess.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the path goes to another process. The pid in the name keeps parallel test
// programs apart; within one process the same name is overwritten. Callers remove the file
// themselves.
fs::path writeScript(const std::string& name, const std::string& text) {
    fs::path p = fs::temp_directory_path() / ("brimlet-run-test-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(p) << text;
    return p;
}

// Width and height from a PNG's header, or zeros.
std::pair<unsigned, unsigned> pngSize(const fs::path& p) {
    // The 24 bytes are the 8-byte signature, a 4-byte chunk length, the type at offset 12, then
    // width at 16 and height at 20. A file that is absent or shorter than 24 bytes leaves the
    // stream failed, which gives zeros as a wrong signature does.
    std::ifstream in(p, std::ios::binary);
    std::string head(24, '\0');
    in.read(head.data(), 24);
    if (!in || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || head.compare(12, 4, "IHDR") != 0) return {0, 0};
    // Big-endian read. The cast to unsigned char matters: a byte of 0x80 or more in a signed char
    // would sign-extend and overwrite the higher bits. Bytes 00 00 01 40 give 1, then 1 << 8 |
    // 0x40 = 320.
    auto be = [&](int at) {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(head[at + i]);
        return v;
    };
    return {be(16), be(20)};
}

TEST(RunCommand, APhoneComposesAndTheScreenIsShownAndPictured) {
    const struct {
        const char* device;
        unsigned width, height;
    } cases[] = {{"phone", 320, 480}, {"pad", 768, 1024}};
    for (const auto& c : cases) {
        fs::path shot = fs::temp_directory_path() / ("brimlet-run-test-" + std::to_string(::getpid()) + ".png");
        // A picture left under this name would satisfy the size check even if the tool drew
        // nothing, so only one made by this run may be there.
        fs::remove(shot);
        fs::path script = writeScript("compose", std::string("# compose on a ") + c.device + "\ndevice " + c.device +
                                                     "\nlaunch\ncompose\nprint screen\nexpect \"New Message\"\nshot " +
                                                     shot.string() + "\n");
        auto r = testing_support::runProgram(BRIMLET_TOOL_PATH, {"run", script.string()});
        EXPECT_EQ(r.status, 0) << c.device << "\n" << r.err;
        EXPECT_NE(r.out.find("Brimlet loaded"), std::string::npos) << r.out;
        // The compose screen: its controller, the bar with its title and the
        // host's Cancel button, and the body area.
        for (const char* part : {"controller ComposeViewController \"New Message\"", "UINavigationBar \"New Message\"",
                                 "left=[Cancel", "MFComposeBodyField"})
            EXPECT_NE(r.out.find(part), std::string::npos) << c.device << ": " << part << "\n" << r.out;
        // The picture has to have the size of the device the script named, so a tool that ignored
        // the device line would fail one of the two cases.
        EXPECT_EQ(pngSize(shot), std::make_pair(c.width, c.height)) << c.device;
        fs::remove(shot);
        fs::remove(script);
    }
}

TEST(RunCommand, ABadLineStopsTheScriptWithItsNumber) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"launch\n# fine so far\nfrobnicate\ncompose\n", "line 3:"},
        {"compose\n", "line 1: launch the host first"},
        {"launch\ndevice pad\n", "line 2: device must come before launch"},
        {"device watch\n", "line 1: device must be phone or pad"},
        {"system sometimes\n", "line 1:"},
        {"launch\ntap item \"Nowhere\"\n", "line 2:"},
        {"launch\ncompose\ncompose\n", "line 3:"},
    };
    for (const auto& c : cases) {
        fs::path script = writeScript("bad", c.script);
        auto r = testing_support::runProgram(BRIMLET_TOOL_PATH, {"run", script.string()});
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.script << "\n" << r.err;
        fs::remove(script);
    }
    // A script that cannot be opened exits with 2, which tells it apart from a script that ran and
    // failed with 1.
    auto missing = testing_support::runProgram(BRIMLET_TOOL_PATH, {"run", "/nonexistent/script"});
    EXPECT_EQ(missing.status, 2);
}

TEST(ShellCommand, RunsEachLineAndGoesOnAfterAnError) {
    // The launch after quit is a probe: if the shell read on, a second launch in the same session
    // would show in the output. The lines after "bogus" likewise show whether an error ends the
    // session.
    fs::path input = writeScript(
        "shell", "help tap item\nhelp nosuch\nhelp\nbogus\nlaunch\ncompose\nprint screen\nquit\nlaunch\n");
    // The shell command takes its lines from standard input, so /bin/sh is used to redirect the
    // file into it.
    auto r = testing_support::runProgram("/bin/sh",
                                         {"-c", std::string(BRIMLET_TOOL_PATH) + " shell < " + input.string()});
    // Unlike a script under run, a session with a failed line still exits with 0.
    EXPECT_EQ(r.status, 0) << r.err;
    // help lists the verbs, each with its arguments and what it does: the
    // tool's, the toolkit's, and those the pickers and the file browser add.
    const std::string tapItem =
        "  tap item \"TITLE\"|WORD|info  taps the bar item with that title, system word, or the info button\n";
    for (const std::string& line :
         {std::string("  compose                     opens a compose screen\n"), tapItem,
          std::string(
              "  pick photos N,N,...         taps those items of the photo library picker in order, then Done\n"),
          std::string("  choose folder PATH          in the file browser, opens the folder and taps Choose\n")})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // help VERB shows that verb alone, first, before the full list.
    EXPECT_EQ(r.out.find(tapItem + "no verb \"nosuch\"; help lists them\nactions:\n"), 0) << r.out;
    // The error is looked for in standard output, among the results of the other lines, not in
    // standard error as for run.
    EXPECT_NE(r.out.find("error: unknown command 'bogus'"), std::string::npos) << r.out;
    // Needs launch and compose to have worked, and both come after the line that failed.
    EXPECT_NE(r.out.find("compose screen on screen"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("already running"), std::string::npos) << "quit must end the shell";
    fs::remove(input);
}

}  // namespace
