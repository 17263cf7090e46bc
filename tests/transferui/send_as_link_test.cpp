// A picked file larger than the limit, as a link to each service: held back
// while the rest of the pick goes in, offered on a sheet, uploaded into the
// account's "Brimlet" folder with a progress sheet, and its shared link put
// where it would have been attached; or cancelled, or failing, the body as
// it was.
#include <algorithm>

#include "cloudemu/file_tree.h"
#include "common/service_identity.h"
#include "finder/lf_finder_entry.h"
#include "foundation/url.h"
#include "link_fixture.h"
#include "objc/class_builder.h"
#include "support/pattern_bytes.h"
#include "transfer/insert_attachments.h"

namespace linktest {
namespace {

// At 4 MiB a second the 57.2 MB movie takes about 14 seconds, which leaves time to act midway and
// still fits the 60 second waits used here.
constexpr std::uint64_t kSlowUpload = 4 << 20;  // bytes per second: long enough to cancel midway

// Returns npos when the part is missing, and npos compares greater than any real offset. So a
// check that one name comes before another is only meaningful once the earlier name is known to be
// present.
std::size_t find(const std::string& text, const std::string& part) { return text.find(part); }

// Runs its tests once for each of the four services listed in the instantiation below. The usual
// path is a pick, a tap on the sheet, a wait for the links to end, then a look at the body, the
// alerts and the service's folder.
class SendAsLink : public LinkTest {};

TEST_P(SendAsLink, TheMovieBecomesALinkToItsCopyUnderTheFreeName) {
    // An older file already holds the movie's name, so the upload has to settle on another name
    // and must not overwrite it.
    fs::create_directories(tree() / "Brimlet");
    std::ofstream(tree() / "Brimlet/Holiday.mov") << "last year's\n";
    pick({kSmall, kMovie});

    // The small file is in at once; the movie waits for the user's choice.
    const std::string held = body();
    EXPECT_NE(find(held, "name=\"notes.txt\""), std::string::npos) << held;
    EXPECT_EQ(find(held, "Holiday"), std::string::npos) << held;
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Attach", accountButton(), "Cancel"}));

    tapSheet(accountButton());
    // The run loop is turned only until the upload exists, not until the screen is quiet, because
    // settling waits for the upload and the progress sheet would then be gone.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return !bl::runningUploads().empty(); }, 60));
    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the progress sheet";
    EXPECT_EQ(alerts[0]->title(), "Holiday.mov");
    EXPECT_NE(alerts[0]->message().find("of 57.2 MB"), std::string::npos) << alerts[0]->message();

    ASSERT_TRUE(waitForLinks());
    settle();
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty()) << uikit::UIAlertView::shownAlerts()[0]->message();

    // The copy: every byte of the movie, beside the older file of its name.
    auto names = brimletFolder();
    // The count comes first because the next lines read names[0] and names[1].
    ASSERT_EQ(names.size(), 2u);
    ASSERT_NE(std::find(names.begin(), names.end(), "Holiday.mov"), names.end());
    // The listing's order is not relied on: of the two names, the one that is not the older file's
    // must be the copy.
    const std::string copy = names[0] == "Holiday.mov" ? names[1] : names[0];
    // Dropbox names the copy by its own rule; the others take the first free name.
    EXPECT_EQ(copy, service_ == bl::kDropbox ? "Holiday (1).mov" : bl::freeUploadName("Holiday.mov", {"Holiday.mov"}));
    EXPECT_TRUE(isTheMovie(readReal(tree() / "Brimlet" / copy)));
    EXPECT_EQ(readReal(tree() / "Brimlet/Holiday.mov"), "last year's\n");

    // The link, as a swipe's link is, after the small file, with the name and size.
    const std::string html = body();
    const std::string anchor = "<a href=\"" + emu_->baseURL();
    const auto at = find(html, anchor);
    ASSERT_NE(at, std::string::npos) << html;
    EXPECT_GT(at, find(html, "name=\"notes.txt\""));
    // The 9 is the length of the text <a href=" so at + 9 is the first character of the address,
    // and the next quote ends it. The address is cut out because the same text must appear again
    // as the link's visible words.
    const auto hrefEnd = html.find('"', at + 9);
    const std::string href = html.substr(at + 9, hrefEnd - at - 9);
    EXPECT_NE(find(html, "\">" + href + "</a> Holiday.mov (57.2 MB)"), std::string::npos) << html;
}

TEST_P(SendAsLink, CancelOnTheProgressSheetLeavesTheBodyAndTheFolderAsTheyWere) {
    emu_->setUploadThrottle(kSlowUpload);
    pick({kMovie});
    // Taken after the pick, while the movie is still held back, so the comparison at the end
    // covers whatever the pick itself did to the body.
    const std::string before = body();
    tapSheet(accountButton());
    // Waits for bytes to have been sent, not just for an upload to exist, so the cancel really
    // falls midway. The empty check must come first, since running[0] is read after it.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [] {
            auto running = bl::runningUploads();
            return !running.empty() && running[0]->sentLength() > 0;
        },
        60));
    // The sheet follows the bytes as they go.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return shownBar() && shownBar()->progress() > 0; }, 60));
    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // With progress above zero the message must have moved on from its starting text too, so the
    // bar and the words are both checked.
    EXPECT_EQ(alerts[0]->message().find("0 bytes of"), std::string::npos) << alerts[0]->message();
    alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());

    ASSERT_TRUE(waitForLinks());
    settle();
    EXPECT_TRUE(bl::runningUploads().empty());
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty()) << "a cancel is no failure";
    EXPECT_EQ(body(), before);
    // Each leftover is reported by its name, which tells more than a failed count. An empty
    // listing passes.
    for (const auto& name : brimletFolder()) ADD_FAILURE() << "left in the folder: " << name;
}

// The path prefix of the requests that carry the upload's bytes.
std::string uploadRequests(long service, const fs::path& tree) {
    // The result is a pattern for injectFault, ending in a star so that whatever follows the
    // prefix matches. Only the default branch reads the tree, because its path depends on the
    // folder's id.
    switch (service) {
        case bl::kDropbox:
            return "/1/chunked_upload*";
        case bl::kBox:
            return "/api/2.0/files/content*";
        case bl::kGoogleDrive:
            return "/upload/drive/v2/files*";
        default: {
            // SkyDrive puts the file by name into the folder, addressed by its id.
            cloudemu::FileTree files(tree.string());
            auto folder = files.stat("/Brimlet");
            // Without the folder there is no id to build the path from, and the result is an empty
            // string. Callers therefore create the folder first.
            return folder ? "/v5.0/" + files.idFor(static_cast<int>(service), *folder) + "/files/*" : "";
        }
    }
}

TEST_P(SendAsLink, AnUploadTheServiceRefusesSaysWhyAndLeavesTheBody) {
    // The folder must exist before the next line, which looks up its id for SkyDrive. It also lets
    // the empty check at the end speak of a folder that is really there.
    fs::create_directories(tree() / "Brimlet");
    // Set before the pick, so the first request that carries the file's bytes already meets the
    // error.
    emu_->injectFault(uploadRequests(service_, tree()), cloudemu::Fault::ServerError);
    pick({kMovie});
    const std::string before = body();
    tapSheet(accountButton());
    ASSERT_TRUE(waitForLinks());
    settle();
    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "the failure's alert, once";
    // Title and message are searched together, so the status may stand in either of them.
    EXPECT_NE((alerts[0]->title() + alerts[0]->message()).find("500"), std::string::npos) << alerts[0]->title() << "\n"
                                                                                          << alerts[0]->message();
    EXPECT_EQ(body(), before);
    EXPECT_TRUE(brimletFolder().empty());
    // Looks through the emulator's own record for a 500 answer. This tells a refusal by the
    // service from an upload that failed before it sent anything.
    bool asked = false;
    for (const auto& r : emu_->requests()) asked = asked || r.status == 500;
    EXPECT_TRUE(asked) << "the upload reached the service";
}

TEST_P(SendAsLink, AComposeScreenThatWentAwayGetsNothingWhileTheUploadEnds) {
    emu_->setUploadThrottle(kSlowUpload);
    pick({kMovie});
    tapSheet(accountButton());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return !bl::runningUploads().empty(); }, 60));
    objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
    // The weak reference has to be taken before the test drops its own strong one on the next
    // line. After that, a successful lock can only mean that something else still holds the
    // screen.
    objc::WeakRef<host::ComposeViewController> gone(compose_.get());
    compose_ = nullptr;
    // At full speed before settling: settling waits for the upload too.
    emu_->setUploadThrottle(0);
    settle();
    ASSERT_TRUE(waitForLinks());
    settle();
    EXPECT_FALSE(gone.lock()) << "nothing of ours keeps the compose screen";
    // Losing the screen does not cancel the upload: the file still arrives whole under its own
    // name, though there is no body left to take the link.
    EXPECT_EQ(brimletFolder(), (std::vector<std::string>{"Holiday.mov"}));
}

// The service number doubles as an index into kServices, whose word becomes the end of the test's
// name. A service added here needs an entry there, with a word that GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Services, SendAsLink,
                         ::testing::Values(long{bl::kDropbox}, long{bl::kBox}, long{bl::kGoogleDrive},
                                           long{bl::kSkyDrive}),
                         [](const auto& info) { return std::string(bl::kServices[info.param].word); });

// When the sheet comes, and what its other buttons do; one service is enough.
class LinkOffer : public LinkTest {};

TEST_P(LinkOffer, OnlyAFileOverTheLimitWithAnAccountToTakeItIsOffered) {
    const struct {
        const char* what;
        std::uint64_t limit;
        bool account;
        const char* path;
        bool offered;
        // The usual selector is the default, so only the case that comes from the cloud browser
        // has to name another.
        const char* from = "finder:didSelectItemsAtPaths:";
    } cases[] = {
        {"over the default limit", 20'000'000, true, kMovie, true},
        {"under the limit", 20'000'000, true, kSmall, false},
        {"a limit of 0", 0, true, kMovie, false},
        {"no account", 20'000'000, false, kMovie, false},
        {"exactly at the limit", brimlet::kSampleMovieBytes, true, kMovie, false},
        // What the cloud browser hands on is in an account already.
        {"from the cloud browser", 20'000'000, true, kMovie, false, "cloudController:didSelectItemsAtPaths:"},
    };
    // Every round starts from a fresh compose screen with an account in place. The last lines of
    // the loop restore both, so a case that removes the account does not affect the next one.
    for (const auto& c : cases) {
        bl::setLinkOfferLimit(c.limit);
        // Having no account is produced by deleting the store's configuration file, which
        // writeAccount puts back at the end of the round.
        if (!c.account) fs::remove(*foundation::Device::realPath(bl::BLAccountStore::kConfigPath));
        objc::send(compose_, c.from, Value(), Value(foundation::NSArray::create({Value(std::string(c.path))})));
        settle();
        EXPECT_EQ(!uikit::UIActionSheet::shownSheets().empty(), c.offered) << c.what;
        const std::string name = fs::path(c.path).filename().string();
        // The file is either offered or attached at once, never both. With a limit of 0, for
        // example, the movie brings no sheet and its name is in the body straight away.
        EXPECT_EQ(find(body(), "name=\"" + name + "\"") != std::string::npos, !c.offered) << c.what;
        // An open sheet is cancelled before the screen is dismissed, so that it cannot be counted
        // in the next round.
        for (auto& s : uikit::UIActionSheet::shownSheets()) s->tapButtonAtIndex(s->cancelButtonIndex());
        objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
        settle();
        writeAccount(service_);
        compose_ = host::MailApplication::shared().compose(false);
        settle();
    }
}

TEST_P(LinkOffer, AttachPutsTheFileWhereItWasPickedAndCancelLeavesItOut) {
    // The movie is picked first but goes in last, since the small file does not wait. Attach must
    // therefore put it ahead of an attachment that is already there.
    pick({kMovie, kSmall});
    tapSheet("Attach");
    settle();
    const std::string html = body();
    const auto movie = find(html, "name=\"Holiday.mov\"");
    ASSERT_NE(movie, std::string::npos) << html.substr(0, 400);
    EXPECT_LT(movie, find(html, "name=\"notes.txt\"")) << "in the order picked";
    EXPECT_TRUE(bl::runningUploads().empty());

    // By now the body holds both attachments from the first pick, so the whole text is compared: a
    // search for the movie's name would find the earlier copy.
    const std::string before = body();
    pick({kMovie});
    tapSheet("Cancel");
    settle();
    EXPECT_EQ(body(), before);
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    EXPECT_TRUE(uikit::UIActionSheet::shownSheets().empty());
}

TEST_P(LinkOffer, TwoBigFilesOfOnePickAreOfferedOneAfterTheOther) {
    // The same path twice must count as two files, each with its own sheet and its own answer.
    pick({kMovie, kMovie});
    ASSERT_EQ(uikit::UIActionSheet::shownSheets().size(), 1u) << "one sheet at a time";
    tapSheet("Cancel");
    settle();
    ASSERT_EQ(uikit::UIActionSheet::shownSheets().size(), 1u) << "then the second";
    tapSheet("Attach");
    settle();
    EXPECT_TRUE(uikit::UIActionSheet::shownSheets().empty());
    const std::string html = body();
    const auto first = find(html, "name=\"Holiday.mov\"");
    ASSERT_NE(first, std::string::npos);
    // The search resumes one character past the first match, so it finds only a second attachment.
    // One Cancel and one Attach must leave exactly one.
    EXPECT_EQ(html.find("name=\"Holiday.mov\"", first + 1), std::string::npos);
}

// The library picker's stand-in: it carries the compose controller.
class LibraryPicker : public objc::NSObject {
public:
    Value compose;
    // Gives the compose controller for whatever property is asked, so the tests do not depend on
    // the key.
    Value valueForProperty(const std::string&) const { return compose; }
    Value popoverController() const { return {}; }
    void dismissAnimated(bool, const Value&) {}
};

Ref<LibraryPicker> libraryPicker(const Value& compose) {
    // The static's initializer runs once per process, so the class is registered a single time
    // however many tests ask for a picker.
    static const bool registered = [] {
        objc::ClassBuilder<LibraryPicker>("LinkTestLibraryPicker", "NSObject")
            .method<&LibraryPicker::valueForProperty>("_valueForProperty:")
            .method<&LibraryPicker::popoverController>("_popoverController")
            .method<&LibraryPicker::dismissAnimated>("dismissViewControllerAnimated:completion:");
        return true;
    }();
    (void)registered;
    auto picker = objc::make<LibraryPicker>();
    picker->compose = compose;
    return picker;
}

TEST_P(LinkOffer, ABigLibraryVideoIsOfferedAndAttachedUnderItsNumber) {
    auto picker = libraryPicker(Value(compose_));
    auto video = [](const char* path) {
        auto r = foundation::NSDictionary::create();
        r->setObjectForKey(objc::sendClass("NSURL", "fileURLWithPath:", path), "UIImagePickerControllerMediaURL");
        return Value(r);
    };
    // The big video comes first and is held back, yet it keeps number 1. The small one becomes
    // video2 at once, with the extension of its own file.
    objc::sendClass("BLResponder", "imagePickerController:didFinishPickingMultipleMediaWithInfo:", picker,
                    foundation::NSArray::create({video(kMovie), video(kSmall)}));
    settle();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Attach", accountButton(), "Cancel"}));
    EXPECT_NE(find(body(), "name=\"video2.txt\""), std::string::npos) << "the small one takes the next number";
    tapSheet("Attach");
    settle();
    const std::string html = body();
    ASSERT_NE(find(html, "name=\"video1.mov\""), std::string::npos) << html.substr(0, 400);
    EXPECT_LT(find(html, "name=\"video1.mov\""), find(html, "name=\"video2.txt\""));
    // Attaching later uses the number set aside at the pick and takes no new one: two videos leave
    // the counter at 2, not 3.
    EXPECT_EQ(bl::itemCounter(compose_.get()), 2u);
}

TEST_P(LinkOffer, HidingTheProgressSheetFreesTheScreenAndTheLinkStillComes) {
    emu_->setUploadThrottle(kSlowUpload);
    pick({kMovie});
    tapSheet(accountButton());
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return !bl::runningUploads().empty(); }, 60));
    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Hide"}));
    // Index 1 is Hide in the titles just checked; index 0 would cancel the upload.
    alerts[0]->tapButtonAtIndex(1);
    // Nothing of ours is over the compose screen while the upload goes on
    // (settling would wait for the upload).
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([] { return uikit::UIAlertView::shownAlerts().empty(); }, 10));
    // The sheet is gone but the same upload must still be running, which is what separates Hide
    // from Cancel.
    ASSERT_EQ(bl::runningUploads().size(), 1u);
    EXPECT_FALSE(bl::runningUploads()[0]->wasCancelled());
    emu_->setUploadThrottle(0);
    ASSERT_TRUE(waitForLinks());
    settle();
    EXPECT_NE(find(body(), "Holiday.mov (57.2 MB)"), std::string::npos) << body();
    EXPECT_TRUE(isTheMovie(readReal(tree() / "Brimlet/Holiday.mov")));
}

TEST_P(LinkOffer, ABigPhotoIsOfferedAndAttachedUnderItsNumberOrSentAsALink) {
    auto picker = libraryPicker(Value(compose_));
    // A photo of the library comes as its bytes, not as a file.
    auto photo = [](const std::string& bytes, const std::string& extension) {
        auto r = foundation::NSDictionary::create();
        r->setObjectForKey(foundation::NSData::create(bytes), "_UIImagePickerControllerOriginalImageData");
        r->setObjectForKey(foundation::NSURL::URLWithString("assets-library://asset/asset." + extension + "?id=1"),
                           "UIImagePickerControllerReferenceURL");
        return Value(r);
    };
    // One million bytes over the 20,000,000 limit. The pattern gives known contents, so the
    // uploaded copy can be compared byte for byte.
    const std::string big = testsupport::patternBytes(21'000'000, 9);
    auto pickPhotos = [&](std::vector<Value> records) {
        objc::sendClass("BLResponder", "imagePickerController:didFinishPickingMultipleMediaWithInfo:", picker,
                        foundation::NSArray::create(std::move(records)));
        settle();
    };

    pickPhotos({photo(big, "JPG"), photo("small", "PNG")});
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Attach", accountButton(), "Cancel"}));
    EXPECT_NE(find(body(), "name=\"image2.PNG\""), std::string::npos) << "the small one goes in at once";
    tapSheet("Attach");
    settle();
    std::string html = body();
    ASSERT_NE(find(html, "name=\"image1.JPG\""), std::string::npos) << html.substr(0, 400);
    EXPECT_LT(find(html, "name=\"image1.JPG\""), find(html, "name=\"image2.PNG\""));

    // Numbers 1 and 2 went to the first pick, so this photo is image3 both in the link's text and
    // in the service's folder.
    pickPhotos({photo(big, "JPG")});
    tapSheet(accountButton());
    ASSERT_TRUE(waitForLinks());
    settle();
    EXPECT_NE(find(body(), "image3.JPG (" + finder::formatFileSize(big.size()) + ")"), std::string::npos) << body();
    EXPECT_EQ(readReal(tree() / "Brimlet/image3.JPG"), big);
    // The file the upload was read from is gone.
    auto outgoing = foundation::Device::realPath(std::string(bl::BLAccountStore::kCacheDirectory) + "/%%outgoing");
    ASSERT_TRUE(outgoing);
    // The error code keeps a missing directory from throwing: the loop then has nothing to visit
    // and the check passes.
    std::error_code ec;
    for (const auto& left : fs::directory_iterator(*outgoing, ec)) ADD_FAILURE() << "left: " << left.path();
}

INSTANTIATE_TEST_SUITE_P(OneService, LinkOffer, ::testing::Values(long{bl::kDropbox}));

}  // namespace
}  // namespace linktest
