// The installed rows at work, in this process: the host is launched on a
// system with the activity class and the hook table installed once.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include "common/saved_implementations.h"
#include "common/startup_handles.h"
#include "host/compose_view_controller.h"
#include "host/host_names.h"
#include "host/launcher.h"
#include "host/mail_application.h"
#include "foundation/run_loop.h"
#include "host/message_view_controller.h"
#include "host/type_reporter.h"
#include "objc/runtime.h"
#include "startup/hook_table.h"

namespace {

// The tests share one launched host and one installation of the hooks, made before the first of
// them. The recording bodies write what they saw into static members, which the tests read after
// sending a message to a host object.
class InstalledHooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A static initialiser runs once per process, so the installation is not repeated even if
        // GoogleTest runs the suite again. Launching comes first, then the bodies are set, and
        // installHooks comes last.
        static bool once = [] {
            host::LaunchOptions o;
            o.deviceRoot = (std::filesystem::temp_directory_path() / "brimlet-hook-behaviour-test").string();
            EXPECT_EQ(foundation::errorText(host::launch(o)), "");
            bl::StartupSettings s;
            // The names come from the host's own table, so the settings point at classes and
            // selectors that this host really has.
            for (int i = 0; i < bl::kHostNameCount; ++i) s.hostNames[i] = host::kHostNames[i];
            for (auto& c : s.clients) c = {"id", "secret"};
            // Bodies that record what the host had done when they ran.
            bl::setHookBody(8, [](objc::Object* self, objc::SEL, objc::Args args) {
                auto* c = dynamic_cast<host::ComposeViewController*>(self);
                // The counter is read at the moment the body runs, which reveals whether the
                // host's own method has already counted this appearance. A receiver of another
                // class gives -1.
                seenAppearances = c ? c->appearances() : -1;
                seenAnimated = !args.empty() && args[0].toBool();
                return objc::Value();
            });
            bl::setHookBody(7, [](objc::Object* self, objc::SEL, objc::Args args) {
                auto* c = dynamic_cast<host::ComposeViewController*>(self);
                seenRotations = c ? c->rotations() : -1;
                // The duration is the second argument; a call with another number of arguments
                // leaves -1 to be noticed.
                seenDuration = args.size() == 2 ? args[1].toDouble() : -1;
                return objc::Value();
            });
            bl::setHookBody(21, [](objc::Object* self, objc::SEL, objc::Args) {
                // The button item is read from the receiver through the handle kept at start-up
                // and then asked for its view, so the flag tells whether the view existed at this
                // moment.
                objc::Value item = objc::object_getIvar(self, bl::startupHandles().transferButtonItem);
                transferHadView = objc::send(item, "view").isObject();
                return objc::Value();
            });
            bl::installHooks(s);
            return true;
        }();
        (void)once;
    }
    // Static because the bodies capture nothing and outlive the fixture object of a single test.
    // The starting value -2 means that a body never ran, as opposed to -1 for a wrong receiver.
    static inline int seenAppearances = -2, seenRotations = -2;
    static inline bool seenAnimated = false, transferHadView = false;
    static inline double seenDuration = 0;
};

TEST_F(InstalledHooks, ReplacedAppearanceAndRotationRunTheHostFirst) {
    auto compose = objc::make<host::ComposeViewController>();
    objc::send(compose, "viewDidAppear:", true);
    EXPECT_EQ(compose->appearances(), 1);
    // Had the body run before the host's method, it would have seen 0 here. The second message
    // below must likewise show 2.
    EXPECT_EQ(seenAppearances, 1);
    EXPECT_TRUE(seenAnimated);
    objc::send(compose, "viewDidAppear:", false);
    EXPECT_EQ(seenAppearances, 2);
    EXPECT_FALSE(seenAnimated);

    objc::send(compose, "willRotateToInterfaceOrientation:duration:", 3, 0.25);
    EXPECT_EQ(compose->rotations(), 1);
    EXPECT_EQ(seenRotations, 1);
    EXPECT_DOUBLE_EQ(seenDuration, 0.25);
}

TEST_F(InstalledHooks, TransferButtonHasItsViewWhenTheReplacementRuns) {
    // The flag is shared by the whole suite, so an earlier test that showed a message could have
    // left it true.
    transferHadView = false;
    // Showing a message sets its transfer button up, by message send.
    auto viewer = host::MailApplication::shared().showMessage({}, false);
    ASSERT_TRUE(viewer);
    // Lets work queued while showing the message finish before its results are looked at.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(viewer->transferButtonItem_);
    EXPECT_TRUE(transferHadView);
}

TEST_F(InstalledHooks, TypeIdentifierTurnsOnlyPublicDataIntoPlainText) {
    // The expected values are what the hooked host answers. Of these names only archive.bin has
    // its answer changed by the hook; the others show that a more precise type, or no type, is
    // left as it was.
    const struct {
        const char* fileName;
        objc::Value expected;
    } cases[] = {
        {"archive.bin", objc::Value("public.plain-text")},  // host says public.data
        {"notes.txt", objc::Value("public.plain-text")},   {"page.html", objc::Value("public.html")},
        {"photo.JPG", objc::Value("public.jpeg")},         {"", objc::Value()},  // no result passes through as none
    };
    for (const auto& c : cases) EXPECT_EQ(host::typeIdentifierForFileName(c.fileName), c.expected) << c.fileName;

    // The comparison is exact and case-sensitive.
    for (const char* other : {"Public.Data", "public.data ", "public.database", "PUBLIC.DATA"})
        EXPECT_EQ(bl::adjustTypeIdentifier(objc::Value(other)), objc::Value(other)) << other;
    // A value that is not a string comes back unchanged as well.
    EXPECT_EQ(bl::adjustTypeIdentifier(objc::Value(42)), objc::Value(42));
}

// The save activity class is created at run time as a subclass of the host's activity class, with
// one added instance variable. The test checks its declared layout first and then that a value can
// really be stored in it.
TEST_F(InstalledHooks, SaveActivityIsAnActivityWithAPointerSizedController) {
    const auto& h = bl::startupHandles();
    ASSERT_NE(h.activityClass, nullptr);
    ASSERT_NE(h.saveActivityClass, nullptr);
    EXPECT_EQ(objc::objc_getClass("BLSaveActivity"), h.saveActivityClass);
    EXPECT_EQ(h.saveActivityClass->superclass(), h.activityClass);
    ASSERT_NE(h.saveActivityController, nullptr);
    EXPECT_EQ(h.saveActivityController->name, "DIC");
    EXPECT_EQ(h.saveActivityController->types, "@");
    EXPECT_EQ(h.saveActivityController->size, sizeof(void*));
    // The alignment is stored as a power of two: 3 means 8 bytes on a 64-bit system and 2 means 4
    // bytes on a 32-bit one.
    EXPECT_EQ(std::size_t{1} << h.saveActivityController->alignment, alignof(void*));
    EXPECT_EQ(h.saveActivityController->alignment, sizeof(void*) == 8 ? 3 : 2);

    // The variable holds an object per instance.
    auto a = objc::class_createInstance(h.saveActivityClass);
    ASSERT_TRUE(a);
    auto controller = objc::make<objc::NSObject>();
    objc::object_setIvar(a.get(), h.saveActivityController, objc::Value(controller));
    // Compares addresses, so the variable must give back the very same object.
    EXPECT_EQ(objc::object_getIvar(a.get(), h.saveActivityController).object(), controller.get());
}

TEST_F(InstalledHooks, KeepsTheHostHandlesAndLeavesTheOtherBranchAlone) {
    const auto& h = bl::startupHandles();
    EXPECT_NE(h.bodyFieldClass, nullptr);
    EXPECT_NE(h.bodyFieldDocument, nullptr);
    EXPECT_NE(h.transferButtonItem, nullptr);
    EXPECT_EQ(h.optionsMenu, nullptr);  // only kept without the activity class
    // Rows 15 to 20 belong to systems without the activity class. No original is saved for them
    // here, which shows that they were not installed.
    for (int row : {15, 16, 17, 18, 19, 20}) EXPECT_FALSE(bl::savedImplementation(row)) << row;
    // These rows replace a method the host already has, so its original must be kept for the
    // replacement to call.
    for (int row : {7, 8, 9, 21, 24}) EXPECT_TRUE(bl::savedImplementation(row)) << row;
    // Added methods answer by default with nothing, and exist on the classes.
    for (const char* sel : {"BL_showAttachmentOptions:", "finder:didSelectPath:", "cloudController:didSelectLink:"})
        EXPECT_TRUE(
            objc::class_respondsToSelector(objc::objc_getClass("ComposeViewController"), objc::sel_registerName(sel)))
            << sel;
}

}  // namespace
