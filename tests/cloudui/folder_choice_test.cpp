// The cloud browser made for choosing a folder: folders only, no search, and
// "Save Here" handing the open folder with the names it holds to the
// action delegate; a browser made as before lists files as it always did.
#include <algorithm>

#include "automation/automation.h"
#include "browser_fixture.h"
#include "cloud/folder_choice.h"
#include "objc/class_builder.h"

namespace browsertest {
namespace {

// Records the folders chosen.
class ChoiceReceiver : public objc::NSObject {
public:
    // The controller is recorded whatever arrives, but a choice that is not a BLFolderChoice is
    // dropped, so the two lists can differ in length. The test therefore checks the size of
    // choices before indexing either.
    void didChooseFolder(const Value& controller, const Value& choice) {
        controllers.push_back(controller.object());
        if (auto* c = choice.as<bl::BLFolderChoice>()) choices.emplace_back(c);
    }
    // Binds the method to the selector under the class name TestChoiceReceiver. The static local
    // runs the lambda on the first call, so later tests in the same process don't register the
    // class again.
    static void registerOnce() {
        static const bool done = [] {
            objc::ClassBuilder<ChoiceReceiver>("TestChoiceReceiver", "NSObject")
                .method<&ChoiceReceiver::didChooseFolder>(bl::kDidChooseFolderSelector);
            return true;
        }();
        (void)done;
    }
    // Raw pointers, compared by identity and not kept alive here; the choices below are held by
    // Ref and so outlive the callback.
    std::vector<objc::Object*> controllers;
    std::vector<Ref<bl::BLFolderChoice>> choices;
};

struct ChoiceCase {
    long service;
    bool byID;  // the folder is named by its id, not its path
};

class FolderChoice : public BrowserTest, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    // /A holds two folders and one file, so the rows shown there (B, C) differ from the names it
    // holds (B, C, x.txt). The files inside B and C are there to make those folders exist.
    static void SetUpTestSuite() {
        makeTree("brimlet-folder-choice");
        writeFile(treeRoot_ + "/notes.txt", "hello\n");
        writeFile(treeRoot_ + "/A/x.txt", "x");
        writeFile(treeRoot_ + "/A/B/one.txt", "1");
        writeFile(treeRoot_ + "/A/C/two.txt", "2");
        startCloud({});
    }

    // Registration comes first, since the receiver has to answer the selector by the time the
    // browser uses its delegate. The returned pointer is borrowed from the fixture's browser
    // member.
    BLCloudController* openChoosing() {
        ChoiceReceiver::registerOnce();
        browser = BLCloudController::createForChoosingFolder();
        browser->setActionDelegate(Value(receiver));
        window->setRootViewController(browser);
        window->makeKeyAndVisible();
        browser->view();
        settle();
        return browser.get();
    }
    // The position in folderContents is used as the row in section 0. With wait false the new
    // list's contents are still outstanding on return, which lets a test look at the state before
    // they arrive. A failed ASSERT leaves only this helper, not the calling test.
    void tapFolder(const std::string& name, bool wait = true) {
        auto* list = topList();
        ASSERT_NE(list, nullptr);
        const auto& rows = list->folderContents();
        auto at = std::find_if(rows.begin(), rows.end(), [&](auto& e) { return e->displayName() == name; });
        ASSERT_NE(at, rows.end()) << name;
        list->tableView()->userSelectRow(uikit::NSIndexPath::create(long(at - rows.begin()), 0).get());
        if (wait) settle();
    }
    uikit::UIBarButtonItem* rightItem() const {
        return topList() ? topList()->navigationItem()->rightBarButtonItem() : nullptr;
    }

    Ref<ChoiceReceiver> receiver = objc::make<ChoiceReceiver>();
};

TEST_P(FolderChoice, ListsFoldersOnlyAndSaveHereHandsTheOpenFolderWithEveryNameItHolds) {
    const ChoiceCase c = GetParam();
    openChoosing();
    signIn(c.service);
    ASSERT_NE(topList(), nullptr);
    EXPECT_EQ(topRows(), std::vector<std::string>{"A"}) << "notes.txt is a file";
    EXPECT_EQ(topList()->searchBar(), nullptr);
    ASSERT_EQ(rightItem(), topList()->saveHereItem());
    EXPECT_EQ(rightItem()->title(), "Save Here");
    EXPECT_TRUE(rightItem()->isEnabled());

    // Not settled on purpose: /A is already on the stack while its listing is pending, and Save
    // Here must stay disabled until it arrives.
    tapFolder("A", false);
    ASSERT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));
    ASSERT_NE(rightItem(), nullptr);
    EXPECT_FALSE(rightItem()->isEnabled()) << "chosen before the names it holds are known";
    settle();
    EXPECT_EQ(topRows(), (std::vector<std::string>{"B", "C"}));
    ASSERT_TRUE(rightItem()->isEnabled());
    ASSERT_TRUE(automation::tapBarItem("Save Here").ok());
    settle();

    ASSERT_EQ(receiver->choices.size(), 1u);
    EXPECT_EQ(receiver->controllers[0], browser.get());
    const bl::BLFolderChoice& choice = *receiver->choices[0];
    EXPECT_EQ(choice.service(), c.service);
    EXPECT_EQ(choice.account().get(), browser->store().account().get()) << "the browser's own record";
    EXPECT_EQ(choice.fullPath(), "/A");
    if (c.byID) {
        EXPECT_FALSE(choice.folder().empty());
        EXPECT_NE(choice.folder(), "/A");
        // If B's id is unknown this compares with an empty string, which the check for a non-empty
        // folder has already ruled out.
        EXPECT_NE(choice.folder(), topList()->identifierForFilename(Value("B")).value_or(""));
    } else {
        EXPECT_EQ(choice.folder(), "/A");
    }
    // Sorted because the order of the names is not part of what is checked. x.txt must be among
    // them although its row is hidden.
    std::vector<std::string> names = choice.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "x.txt"}));
}

TEST_P(FolderChoice, ABrowserMadeAsBeforeStillListsFilesAndSearches) {
    open();
    signIn(GetParam().service);
    ASSERT_NE(topList(), nullptr);
    EXPECT_EQ(topRows(), (std::vector<std::string>{"A", "notes.txt"}));
    EXPECT_NE(topList()->searchBar(), nullptr);
    EXPECT_EQ(rightItem(), topList()->refreshItem());
    EXPECT_EQ(topList()->saveHereItem(), nullptr);
}

// Service 0 names the folder by its path, the other three by an id.
INSTANTIATE_TEST_SUITE_P(Services, FolderChoice,
                         ::testing::Values(ChoiceCase{0, false}, ChoiceCase{1, true}, ChoiceCase{2, true},
                                           ChoiceCase{3, true}));

}  // namespace
}  // namespace browsertest
