// The automation script language.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "ui_fixture.h"
#include "automation/automation.h"
#include "automation/register.h"
#include "automation/script.h"
#include "uikit/controls/ui_control.h"

namespace uitest {
namespace {

using automation::Script;

TEST(ScriptTokens, SplitsWordsQuotesAndComments) {
    struct Case {
        std::string line;
        // A token is its text and whether it was quoted, so the word Done and the quoted "Done"
        // stay different.
        std::vector<std::pair<std::string, bool>> tokens;
        bool ok;
    } cases[] = {
        {"tap item \"Done\"", {{"tap", false}, {"item", false}, {"Done", true}}, true},
        {"  expect \"say \\\"hi\\\"\"  # note", {{"expect", false}, {"say \"hi\"", true}}, true},
        {"# only a comment", {}, true},
        {"tap row \"Photos # 2\"", {{"tap", false}, {"row", false}, {"Photos # 2", true}}, true},
        {"tap row \"open", {}, false},
    };
    for (auto& c : cases) {
        // In the second row the leading spaces and the trailing note vanish, and each escaped
        // quote becomes a plain one. In the fourth row the # stands inside quotes, so it remains
        // text.
        auto tokens = Script::tokenize(c.line);
        EXPECT_EQ(tokens.ok(), c.ok) << c.line;
        if (!tokens) {
            // A failed line has no token list, so the loop checks the message and moves on before
            // anything dereferences the result.
            EXPECT_EQ(tokens.error().message(), "unclosed quote") << c.line;
            continue;
        }
        // Tokens are copied into pairs to compare them with the table in one step, order and
        // number included.
        std::vector<std::pair<std::string, bool>> got;
        for (auto& t : *tokens) got.emplace_back(t.text, t.quoted);
        EXPECT_EQ(got, c.tokens) << c.line;
    }
}

// One counter is the target of both the bar item and the button, so its total covers every way of
// tapping the script tries.
class Counter : public objc::NSObject {
public:
    int taps = 0;
    void tapped(const Value&) { ++taps; }
};

TEST_F(UIFixture, ScriptsActPrintExpectAndStopAtTheFirstBadLine) {
    objc::ClassBuilder<Counter>("TestScriptCounter", "NSObject").method<&Counter::tapped>("tapped:");
    auto counter = objc::make<Counter>();
    auto root = objc::make<LogController>("Compose", nullptr);
    auto nav = UINavigationController::create(root);
    show(nav);
    root->navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::createSystem(UIBarButtonSystemItemAdd, Value(counter), "tapped:"));
    auto button = UIButton::create({{20, 100}, {100, 40}});
    // The tag is how the script line "tap button 4" finds this button.
    button->setTag(4);
    button->addTargetActionForControlEvents(Value(counter), objc::sel_registerName("tapped:"),
                                            UIControlEventTouchUpInside);
    root->view()->addSubview(button);
    // Other parts add verbs and finders.
    automation::registerFinder("attach control", [&] { return static_cast<UIView*>(button.get()); });
    Script::registerVerb("count taps",
                         [&](const std::vector<automation::Token>&, Script::Context& c) {
                             // The text goes into lastPrint as well as to the output, because
                             // "expect" searches the last print. Written to the stream alone, it
                             // would not be found by the line expecting "4 taps".
                             c.lastPrint = std::to_string(counter->taps) + " taps\n";
                             c.out << c.lastPrint;
                             // A default-made result means success, so the script goes on to its
                             // next line.
                             return foundation::Result<void>();
                         },
                         {{}, "prints how many taps the test's counter saw", false});

    std::ostringstream out, err;
    // Four lines tap, by quoted title, by word, by tag and by the registered finder, and each adds
    // one: 1 + 1 + 1 + 1 = 4. The later "print screen" replaces the last print, so the two lines
    // after it search the screen tree and no longer the tap count.
    int rc = Script().runText(
        "# a demo\n"
        "tap item \"Add\"\n"
        "tap item add\n"
        "tap button 4\n"
        "tap attach control\n"
        "wait 0.5\n"
        "count taps\n"
        "expect \"4 taps\"\n"
        "print screen\n"
        "expect \"controller UIViewController \\\"Compose\\\"\"\n"
        "expect UIButton tag=4\n",
        out, err);
    EXPECT_EQ(rc, 0) << err.str();
    EXPECT_EQ(counter->taps, 4);
    // The stream keeps everything the script printed, so the tree can still be searched here after
    // the run.
    EXPECT_NE(out.str().find("UINavigationBar \"Compose\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("right=[Add]"), std::string::npos);

    struct Case {
        std::string text, error;
    } failures[] = {
        {"tap button 9\n", "line 1: no button with tag 9 on screen\n"},
        {"\n# fine\nfly away\n", "line 3: unknown command 'fly'\n"},
        {"print alerts\nexpect \"HTTP\"\n", "line 2: expected \"HTTP\" in the last print\n"},
        {"wait soon\n", "line 1: wait needs a number of seconds, not 'soon'\n"},
        {"tap item \"Done\"\n", "line 1: no bar item \"Done\" on screen\n"},
        {"tap row \"x\n", "line 1: unclosed quote\n"},
        {"tap nothing here\n", "line 1: nothing is called \"nothing here\"\n"},
        {"rotate sideways\n", "line 1: unknown orientation 'sideways'\n"},
        {"tap row \"x\" in\n", "line 1: missing section title after in\n"},
    };
    for (auto& f : failures) {
        // New streams and a new Script for each row, so one row's error text is not mixed with the
        // next.
        std::ostringstream o, e;
        EXPECT_EQ(Script().runText(f.text, o, e), 1) << f.text;
        EXPECT_EQ(e.str(), f.error);
    }
    // The lines after a failure do not run.
    std::ostringstream o, e;
    EXPECT_EQ(Script().runText("tap button 9\ntap button 4\n", o, e), 1);
    // Had the second line run, "tap button 4" would have raised the count to 5.
    EXPECT_EQ(counter->taps, 4);
}

// Records which bar item, or which kind of button, sent an action.
class Senders : public objc::NSObject {
public:
    std::vector<std::string> seen;
    // A bar item is recorded by its title. The info button sits inside a custom view item but
    // sends the action itself, so it arrives as a button and is recorded by its type.
    void sent(const Value& sender) {
        if (auto* i = sender.as<UIBarButtonItem>()) seen.push_back(i->displayTitle());
        else if (auto* b = sender.as<UIButton>()) seen.push_back("button type " + std::to_string(b->buttonType()));
    }
};

TEST_F(UIFixture, BarItemsAnswerToTheirWordsAnInfoButtonToInfoAndDisabledOnesSaySo) {
    objc::ClassBuilder<Senders>("TestBarSenders", "NSObject").method<&Senders::sent>("sent:");
    auto senders = objc::make<Senders>();
    // These items share one target and one action, so only the sender tells them apart.
    auto item = [&](long system) { return UIBarButtonItem::createSystem(system, Value(senders), "sent:"); };
    auto info = UIButton::buttonWithType(UIButtonTypeInfoLight);
    info->addTargetActionForControlEvents(Value(senders), objc::sel_registerName("sent:"), UIControlEventTouchUpInside);
    auto refresh = item(UIBarButtonSystemItemRefresh);
    // Disabled but still on screen, so a tap on it has to give a different error from a tap on an
    // item that is not there.
    refresh->setEnabled(false);
    auto root = objc::make<LogController>("Accounts", nullptr);
    root->navigationItem()->setLeftBarButtonItem(item(UIBarButtonSystemItemCancel));
    root->navigationItem()->setRightBarButtonItems(foundation::NSArray::create(
        {Value(item(UIBarButtonSystemItemDone)), Value(UIBarButtonItem::createCustomView(info))}));
    root->setToolbarItems(foundation::NSArray::create({Value(item(UIBarButtonSystemItemBookmarks)),
                                                       Value(item(UIBarButtonSystemItemFlexibleSpace)), Value(refresh),
                                                       Value(item(UIBarButtonSystemItemAdd))}));
    auto nav = UINavigationController::create(root);
    show(nav);
    // Bookmarks, Refresh and Add are toolbar items, so the toolbar has to be showing before the
    // script looks for them.
    objc::send(nav, "setToolbarHidden:animated:", false, false);

    // An empty sender means that no action may arrive, and an empty error that the line has to
    // succeed.
    struct Case {
        std::string line, sender, error;
    } cases[] = {
        {"tap item bookmarks", "Bookmarks", ""},
        {"tap item \"Done\"", "Done", ""},
        {"tap item add", "Add", ""},
        {"tap item Cancel", "Cancel", ""},
        {"tap item info", "button type 3", ""},
        {"tap item refresh", "", "line 1: the item \"Refresh\" is disabled\n"},
        {"tap item \"Edit\"", "", "line 1: no bar item \"Edit\" on screen\n"},
    };
    for (auto& c : cases) {
        senders->seen.clear();
        std::ostringstream out, err;
        // The return code is not looked at: the error text on the next line tells success from
        // failure.
        Script().runText(c.line + "\n", out, err);
        EXPECT_EQ(err.str(), c.error) << c.line;
        // Comparing whole lists also catches an action that was sent twice, or one sent by the
        // disabled item.
        EXPECT_EQ(senders->seen, c.sender.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sender})
            << c.line;
    }
    // The tree names a custom view item by its view and marks a disabled item, so a script's
    // reader can see why a tap would fail.
    std::string tree = automation::screenTree();
    EXPECT_NE(tree.find("right=[Done, <UIButton info>]"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Refresh (disabled)"), std::string::npos) << tree;
}

TEST(ScriptHelp, ListsOneLinePerVerbWithItsArguments) {
    auto usage = Script::usage();
    // Equal sizes show that no verb is left out of the usage list or takes two entries in it.
    EXPECT_EQ(usage.size(), Script::verbs().size());
    for (const char* line : {"tap row \"TEXT\" [in \"SECTION\"]", "swipe row \"TEXT\" [in \"SECTION\"]",
                             "tap item \"TITLE\"|WORD|info", "longpress bar", "longpress back", "wait [SECONDS]"})
        EXPECT_NE(std::find(usage.begin(), usage.end(), line), usage.end()) << line;
}

TEST(ScriptHelp, EveryVerbOfEveryLayerSaysWhatItDoesInOneLine) {
    // Has to come before entries() is read, since the list is kept in a local and the search below
    // looks only there.
    automation::registerVerbs();  // the pickers', the file browser's and the web view's
    auto entries = Script::entries();
    for (const auto& e : entries) {
        EXPECT_FALSE(e.info.description.empty()) << e.words;
        EXPECT_EQ(e.info.description.find('\n'), std::string::npos) << e.words;
    }
    struct Want {
        const char* words;
        const char* args;
    } wanted[] = {{"pick photos", "N,N,..."}, {"take video", ""},      {"pick files", "PATH..."},
                  {"choose folder", "PATH"},  {"approve", ""},         {"tap link", "\"TEXT\""},
                  {"print page", ""},         {"print files", "PATH"}, {"tap row", "\"TEXT\" [in \"SECTION\"]"}};
    for (const auto& w : wanted) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const Script::VerbEntry& e) { return e.words == w.words; });
        // Stops the test when the verb is missing, because the next line dereferences the
        // iterator.
        ASSERT_NE(it, entries.end()) << w.words;
        EXPECT_EQ(it->info.args, w.args) << w.words;
    }
}

TEST_F(UIFixture, ScreenshotsWriteAPicture) {
    show(UINavigationController::create(objc::make<LogController>("Shot", nullptr)));
    // TempDir() ends in a path separator, so the file name can be added directly.
    std::string path = ::testing::TempDir() + "uikit_shot.png";
    ASSERT_TRUE(automation::screenshot(path));
    std::ifstream f(path, std::ios::binary);
    // Zeroed, so that a file that is empty or cannot be opened fails the comparison instead of
    // leaving the bytes undefined.
    char sig[8] = {};
    f.read(sig, 8);
    // A PNG file starts with one byte that is not a letter, then "PNG" in bytes 1 to 3, hence the
    // offset of one.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    // The folder does not exist, so the file cannot be created and the failure has to come back as
    // false.
    EXPECT_FALSE(automation::screenshot("/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace uitest
