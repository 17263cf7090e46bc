/*
 * Plays a scripted tour of Brimlet and leaves screenshots in a folder. cmdDemo reads the options,
 * starts the cloud, opens a session and feeds one automation::Script with command text, step after
 * step, so that each step begins on the screen the last one left. The first step that fails ends
 * the tour, and its status becomes the command's. If the tour passes, two more scripts are written
 * to the output folder and run by child processes of the same executable.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "brimlet/commands.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/session.h"
#include "objc/runtime.h"
#include "automation/script.h"

namespace brimlet {

namespace {

// What Brimlet's initialiser installed, row by row.
void printInstalledRows() {
    int rows = 0;
    for (const auto& e : objc::journal()) {
        // rfind with position 0 is a prefix test: a label such as "row 3" passes, while one that
        // merely contains "row " further on does not.
        if (e.image != "Brimlet" || e.label.rfind("row ", 0) != 0) continue;
        if (e.kind != objc::JournalEntry::AddedMethod && e.kind != objc::JournalEntry::ReplacedMethod) continue;
        std::printf("  %-7s %-32s %s %s\n", e.label.c_str(), e.className.c_str(), e.name.c_str(),
                    e.kind == objc::JournalEntry::AddedMethod ? "(added)" : "(replaced)");
        ++rows;
    }
    std::printf("  %d rows installed\n", rows);
}

// Leaves the open account with Back, then signs in to another service.
std::string cloudSignIn(const std::string& service) {
    // The text begins on an open account and ends with the new one open, so calls can be joined
    // one after another, as the step for Box, Google Drive and SkyDrive does. The first sign-in,
    // to Dropbox, has no account to leave and is therefore written out in its own step.
    return "tap item \"info\"\nwait\ntap sheet \"Back\"\nwait\ntap row \"Add Account\" in \"" + service +
           "\"\nwait\napprove\nwait\n";
}

// The lines of a step that steer the embedded cloud, left out.
std::string withoutEmulatorVerbs(const std::string& text) {
    // The log line is matched whole, the speed lines by their beginning because a value follows.
    // From "cloud speed 16M" and "wait" only "wait" is kept. Other cloud verbs, such as "cloud
    // offline" or "cloud fail", pass through, so a step that uses them needs its own text for a
    // cloud that is not embedded.
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line != "print cloud log" && line.rfind("cloud speed ", 0) != 0 &&
            line.rfind("cloud upload speed ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// A received message's attachments saved into a SkyDrive folder: the sheet
// beside the device's folders, the browser that chooses a folder (open on
// the account's last folder, left for its root by holding Back), the one
// alert at the end.
std::string saveToCloudStep(const std::string& out) {
    auto shot = [&](const char* name) { return "shot \"" + (std::filesystem::path(out) / name).string() + "\"\n"; };
    // Depends on earlier steps: a received message must be open for the long press, and the
    // SkyDrive account must already be signed in. The expected "3 of 3" is tied to the attachments
    // of the message opened two steps before, so choosing another message there may mean changing
    // the count here.
    return "longpress transfer\nwait\n" + shot("save-destinations.png") +
           "tap sheet \"SkyDrive: Robin Quill\"\nwait\nlongpress back\nwait\ntap row \"Documents\"\nwait\nprint "
           "screen\n"
           "expect \"Save Here\"\n" +
           shot("cloud-save-here.png") +
           "tap item \"Save Here\"\nwait\nwait upload\nprint alerts\nexpect \"3 of 3 attachments saved\"\n" +
           shot("cloud-saved.png") + "tap alert \"OK\"\nwait\n";
}

// Each step gets a new input stream but the same Script, which is how the device and its screens
// carry over between steps. Zero means that the step passed; callers stop on anything else.
int runStep(automation::Script& script, const std::string& text) {
    std::istringstream in(text);
    return script.run(in, std::cout, std::cerr);
}

}  // namespace

// Sets up a device (settings, library and its filter), launches the host
// with Brimlet as the device would, and shows what happened.
int cmdDemo(const ArgList& given) {
    std::string out = "brimlet-demo";
    // A copy, because takeCloudOptions works on the list it is given. The loop below treats
    // whatever is left, apart from --out, as unknown.
    ArgList args = given;
    auto cloud = takeCloudOptions(args);
    for (std::size_t i = 0; cloud && i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else {
            // Storing the failure in cloud ends the loop through its condition and lets bad cloud
            // options and unknown arguments share the usage message below.
            cloud = foundation::Failure{"unknown argument '" + args[i] + "'"};
        }
    }
    if (!cloud) {
        std::fprintf(stderr, "brimlet demo: %s\nusage: brimlet demo [--out DIR] %s\n", cloud.error().message().c_str(),
                     kCloudOptionsUsage);
        // Wrong usage returns 2, while a failure to set up the folder or the cloud returns 1.
        return 2;
    }
    std::error_code ec;
    // A folder that already exists is no error, so the demo can be run again into the same place.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "brimlet demo: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    if (auto started = startCloud(*cloud); !started) {
        std::fprintf(stderr, "brimlet demo: %s\n", started.error().message().c_str());
        return 1;
    }
    // The early returns all lie above this call, so from here on control reaches the matching
    // endSession below, whether the steps pass or fail.
    beginSession();
    automation::Script script;
    std::printf("== A fresh phone with Brimlet in its extension folder; the mail application starts\n");
    int status = runStep(script, "device phone\nlaunch\n");
    auto shotPath = [&](const char* name) { return (std::filesystem::path(out) / name).string(); };
    if (status == 0) {
        std::printf("\n== What Brimlet's initialiser installed in the host\n");
        // The journal is read only after a successful launch, because the rows are recorded when
        // the initialiser runs.
        printInstalledRows();
        std::printf("\n== A new message: the compose screen, with the first-use hint at its title\n");
        status = runStep(script, "compose\nprint screen\nshot \"" + shotPath("compose-hint.png") + "\"\n");
    }
    // The large file is sent at 16 MiB/s while its row is shot a second in,
    // so that its bar stands part-full; then at the speed asked for.
    const std::string givenSpeed = cloud->speed ? std::to_string(cloud->speed) : "off";
    // The story told step by step; it stops at the first that fails.
    const struct {
        // The order of the entries matters, since a script relies on the accounts, folders and
        // open screens that those before it left. A step moved, removed or inserted has to hand
        // over the screen that the next one expects.
        const char* title;
        // Expected texts must agree with the device's sample files. The title of the Holiday.mov
        // step says 60 MB and its script expects 57.2 MB: the first counts in millions of bytes,
        // the second in units of 1048576, and 60000000 / 1048576 is about 57.2.
        std::string script;
        // What a cloud that is not ours does instead, when the step needs
        // the embedded cloud's controls; empty: the same less those verbs.
        std::string elsewhere = {};
    } steps[] = {
        {"The hint closes; a tap on the title opens the menu of sources",
         "tap outside\nwait\ntap attach\nwait\nshot \"" + shotPath("menu.png") + "\"\n"},
        {"Files from the device: a text, an HTML page to paste, a picture",
         "tap button 3\nwait\npick files /var/mobile/Documents/notes.txt /var/mobile/Documents/page.HTML "
         "/var/mobile/Documents/picture.jpg\nwait\nprint body\n"},
        {"The cloud button: the cloud browser opens on the accounts of the four services",
         "tap attach\nwait\ntap button 4\nwait\nprint screen\nexpect \"Add Account\"\nshot \"" +
             shotPath("cloud-accounts.png") + "\"\n"},
        {"Dropbox: its sign-in page, approved; the account opens at its root folder",
         "tap row \"Add Account\" in \"Dropbox\"\nwait\nshot \"" + shotPath("cloud-sign-in.png") +
             "\"\nprint page\napprove\nwait\nprint cloud log\n"},
        {"Box, Google Drive and SkyDrive the same way, each after leaving the last account with Back",
         cloudSignIn("Box") + cloudSignIn("Google Drive") + cloudSignIn("SkyDrive") + "print cloud log\n"},
        {"A subfolder of SkyDrive, bookmarked in the history panel",
         "tap row \"Documents\"\nwait\nshot \"" + shotPath("cloud-folder.png") +
             "\"\ntap item \"Bookmarks\"\nwait\ntap item \"Add\"\nwait\nshot \"" + shotPath("cloud-history.png") +
             "\"\ntap at 160 100\nwait\n"},
        {"Back to the accounts, then SkyDrive again: it opens on the folder left",
         "tap item \"info\"\nwait\nshot \"" + shotPath("cloud-account-sheet.png") +
             "\"\ntap sheet \"Back\"\nwait\nprint screen\nexpect \"Robin Quill\"\n"
             "tap row \"Robin Quill\" in \"SkyDrive\"\nwait\nprint screen\nexpect \"Documents\"\n"},
        {"Two files downloaded, the large one with its progress in its row; Done puts both into the message",
         "tap back\nwait\ntap row \"Archive\"\nwait\ntap row \"Large\"\nwait\ntap row \"About large.txt\"\n"
         "wait download\ncloud speed 16M\ntap row \"large.bin\"\nwait 1\nprint downloads\nshot \"" +
             shotPath("cloud-downloading.png") + "\"\ncloud speed " + givenSpeed + "\nwait download\nshot \"" +
             shotPath("cloud-selected.png") + "\"\ntap item \"Done\"\nwait\nprint body\nexpect \"large.bin\"\n"},
        {"A shared link by a swipe on a row, inserted into the message",
         "tap attach\nwait\ntap button 4\nwait\nswipe row \"About large.txt\"\nconfirm\nwait\nprint body\n"
         "expect \"href=\"\n"},
        {"A big file as a link: Holiday.mov (60 MB) is offered as a link, goes into SkyDrive's Brimlet folder "
         "with a progress sheet, and its shared link into the message with its name and size",
         "tap attach\nwait\ntap button 3\nwait\npick files /var/mobile/Documents/Holiday.mov\nwait\nshot \"" +
             shotPath("link-offer.png") +
             "\"\ncloud upload speed 16M\ntap sheet \"SkyDrive: Robin Quill\"\nwait 1\nprint uploads\nshot \"" +
             shotPath("link-uploading.png") +
             "\"\ncloud upload speed off\nwait upload\nprint body\n"
             "expect \"Holiday.mov (57.2 MB)\"\nshot \"" +
             shotPath("link-inserted.png") + "\"\n"},
        {"Preview: a cached file from the cache, a remote one as a page from the service",
         "tap attach\nwait\ntap button 4\nwait\nlongpress row \"About large.txt\"\nwait\nprint screen\n"
         "expect \"LFFinderPreviewController\"\ntap back\nwait\ntap back\nwait\ntap row \"Many\"\nwait\n"
         "longpress row \"note 1.txt\"\nwait\nprint page\nexpect \"Note number 1.\"\ntap back\nwait\n"},
        {"A service that fails: its answer in the browser's alert, over the dimmed list",
         "tap back\nwait\ncloud fail 1 500\ntap row \"Many\"\nwait\nprint alerts\nexpect \"HTTP 500\"\nshot \"" +
             shotPath("cloud-alert.png") + "\"\ntap alert \"Cancel\"\nwait\n",
         "tap back\nwait\ntap row \"Many\"\nwait\n"},
        {"Search: the account's own search finds a file wherever it lies",
         "search \"report\"\nwait\nprint screen\nexpect \"Report 2013.pdf\"\nshot \"" + shotPath("cloud-search.png") +
             "\"\ntap back\nwait\n"},
        {"Without a network the folder shows what it listed last, marked so; back online the mark goes",
         "cloud offline\ntap item \"Refresh\"\nwait\nprint screen\nexpect \"Offline\"\nshot \"" +
             shotPath("cloud-offline.png") +
             "\"\ncloud online\ntap item \"Refresh\"\nwait\ntap item \"Cancel\"\nwait\n",
         "tap item \"Cancel\"\nwait\n"},
        {"A received message: a long press on its transfer button saves every attachment",
         "tap item \"Cancel\"\nwait\nopen message 1\nwait\nshot \"" + shotPath("message-attachments.png") +
             "\"\nlongpress transfer\nwait\ntap sheet \"On This Device\"\nwait\n"
             "choose folder /var/mobile/Documents/Saved\nwait\nprint files /var/mobile/Documents/Saved\n"},
        {"The same again: taken names get _1, and the copies have one link",
         "longpress transfer\nwait\ntap sheet \"On This Device\"\nwait\nchoose folder /var/mobile/Documents/Saved\n"
         "wait\nprint files /var/mobile/Documents/Saved\n"},
        {"The same attachments into a SkyDrive folder: \"Save Here\", uploads one after another, one alert at the end",
         saveToCloudStep(out)},
        {"A shared document saved through the \"Save\" activity",
         "share attachment 1\ntap activity \"Save\"\nwait\nchoose folder /var/mobile/Documents\nwait\n"
         "print files /var/mobile/Documents\n"},
    };
    for (const auto& step : steps) {
        if (status != 0) break;
        std::printf("\n== %s\n", step.title);
        // A copy, since the text may be replaced for a cloud that is not embedded. The Dropbox
        // step has no alternative, so it loses only its "print cloud log" line; the offline step
        // has one, and just taps Cancel.
        std::string text = step.script;
        // A cloud named by a settings file keeps no log here and takes no speed.
        if (!embeddedCloud()) text = step.elsewhere.empty() ? withoutEmulatorVerbs(text) : step.elsewhere;
        status = runStep(script, text);
    }
    std::fflush(stdout);
    // Ends the session before the status is looked at, so a failed tour is closed too, and before
    // the child processes start sessions of their own.
    endSession();
    if (status != 0) return status;

    // The initialiser runs once per process: the iPad gets a process of its own.
    std::printf("\n== On an iPad: the attach control is a bar button and the menu a balloon beside it\n");
    // Text still in this process's buffer would otherwise appear after the child's output when
    // standard output is a pipe or a file.
    std::fflush(stdout);
    std::string padScript = (std::filesystem::path(out) / "pad.script").string();
    {
        // The inner block closes the stream, which puts the whole script on disk before the child
        // process opens it.
        std::ofstream f(padScript);
        f << "device pad\nlaunch\ncompose\nshot \"" << shotPath("pad-hint.png") << "\"\ntap outside\nwait\n"
          << "tap attach\nwait\nshot \"" << shotPath("pad-menu.png") << "\"\ntap button 3\nwait\n"
          << "pick files /var/mobile/Documents/Report.pdf /var/mobile/Documents/page.html\nwait\nprint body\n";
    }
    // On Linux this link names the running executable, so the child is the same program whatever
    // the working directory or search path.
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // The quotes keep a path with spaces together as one argument when the shell splits the
    // command.
    std::string command = "\"" + self + "\" run \"" + padScript + "\"";
    // std::system returns a wait status, not an exit code: on Linux a child that exits with 2
    // gives 512, whose low byte is 0 and would look like success as this process's own exit code.
    // Hence the reduction to 0 or 1.
    status = std::system(command.c_str()) == 0 ? 0 : 1;

    std::printf("\n== A system without activities: \"Save\" is the first button of the options sheet\n");
    std::fflush(stdout);
    std::string olderScript = (std::filesystem::path(out) / "without-activity.script").string();
    {
        std::ofstream f(olderScript);
        // Here "Save" is tapped in a sheet, where the last step of the tour tapped it as an
        // activity; the folder is chosen in the same way afterwards.
        f << "system without-activity\nlaunch\nopen message 1\nshare attachment 1\ntap sheet \"Save\"\nwait\n"
          << "choose folder /var/mobile/Documents\nwait\nprint files /var/mobile/Documents\n";
    }
    command = "\"" + self + "\" run \"" + olderScript + "\"";
    // Runs only if the iPad script passed, so that a success here cannot hide the earlier failure.
    if (status == 0) status = std::system(command.c_str()) == 0 ? 0 : 1;
    // The names are listed by hand, so a screenshot added or renamed in the scripts above has to
    // be changed here as well.
    std::printf(
        "\nscreenshots in %s: compose-hint.png menu.png cloud-accounts.png cloud-sign-in.png cloud-folder.png "
        "cloud-history.png cloud-account-sheet.png cloud-downloading.png cloud-selected.png cloud-alert.png "
        "cloud-search.png cloud-offline.png link-offer.png link-uploading.png link-inserted.png "
        "message-attachments.png save-destinations.png cloud-save-here.png cloud-saved.png pad-hint.png "
        "pad-menu.png\n",
        out.c_str());
    return status;
}

}  // namespace brimlet
