// The mail application's own screens with Brimlet loaded, driven by
// `brimlet run` in a fresh process: the inbox's rows, turning the phone,
// and what the log holds while a presentation waits for a sheet to go.
#include <gtest/gtest.h>

#include "support/subprocess.h"

namespace {

// What the last `print screen` of a run showed.
std::string lastScreen(const std::string& out) {
    const auto at = out.rfind("UIWindow");
    return at == std::string::npos ? std::string() : out.substr(at);
}

TEST(MailScreens, TappingAnInboxRowOpensThatMessage) {
    auto r = testing_support::runBrimletScript("inbox-row", R"S(device phone
launch
print screen
expect "Invoice and the signed scan"
expect "Tomas Reed"
tap row "Invoice and the signed scan"
wait
print screen
expect "invoice.pdf"
expect "Reply"
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string shown = lastScreen(r.out);
    for (const char* name : {"invoice.pdf", "scan.jpg", "notes.txt"})
        EXPECT_NE(shown.find(name), std::string::npos) << name << "\n" << shown;
}

// On a phone the inbox and the compose screen turn to landscape; Brimlet's
// own part of the compose screen's rotation still runs: the first-use hint
// goes away when the screen turns.
TEST(MailScreens, APhoneTurnsToLandscapeAtTheInboxAndOnCompose) {
    auto r = testing_support::runBrimletScript("rotate", R"S(device phone
launch
rotate landscape
wait
rotate portrait
compose
wait
print screen
expect "Tap to attach files."
rotate landscape
wait
print screen
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string shown = lastScreen(r.out);
    EXPECT_NE(shown.find("UIWindow (0 0 480 320)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Tap to attach files."), std::string::npos) << shown;
}

// The browser waits for the activity sheet's dismissal, retrying quietly.
TEST(MailScreens, TheSaveActivitysBrowserComesWithoutComplaintsOnTheLog) {
    auto r = testing_support::runBrimletScript("save-quiet", R"S(device phone
launch
open message 1
share attachment 1
tap activity "Save"
wait
print screen
expect "LFFinderController"
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("cannot present"), std::string::npos) << r.err;
}

}  // namespace
