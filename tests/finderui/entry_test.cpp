/*
 * Checks the parts from which the browser's rows and previews are built: size texts, name order,
 * the entry that fills a table cell, and the preview of a single file. The size and order
 * functions are called directly, while entries, cells and one preview are made through runtime
 * messages, so selector registration is tested along with behaviour. Details flow from loadData
 * through fDate:fSize: into the entry and from there into the cell. Only the preview test needs
 * the device and window of the browser fixture.
 */
#include "finder/lf_finder_entry.h"
#include "finder/lf_finder_preview_controller.h"
#include "finder/lf_finder_table_cell.h"
#include "finder/lf_name_order.h"
#include "finder_fixture.h"
#include "objc/runtime.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/image_context.h"
#include "uikit/graphics/ui_color.h"
#include "automation/automation.h"
#include "uikit/bars/ui_bar_button_item.h"

namespace finderui {
namespace {

TEST(FileSize, ReadsInTheUnitsAUserReads) {
    // Units change at powers of 1024, with one decimal from KB upwards: 1536 / 1024 is 1.5. The
    // value 1048575 is one byte short of a megabyte and would round to "1024.0 KB", so it has to
    // move up to "1.0 MB". A single byte takes the singular.
    const std::pair<unsigned long long, const char*> cases[] = {
        {0, "0 bytes"},   {1, "1 byte"},       {1023, "1023 bytes"}, {1024, "1.0 KB"},
        {1536, "1.5 KB"}, {1048575, "1.0 MB"}, {5u << 20, "5.0 MB"}, {3ull << 30, "3.0 GB"},
    };
    for (auto& [bytes, text] : cases) EXPECT_EQ(finder::formatFileSize(bytes), text) << bytes;
}

TEST(NameOrder, NumbersByValueCaseIgnoredStableTies) {
    // The name file1 appears twice to show that equal names are both kept. File2 goes before
    // file10 because 2 is less than 10, although the character 1 sorts before 2.
    std::vector<std::string> names{"file10", "File2", "file1", "a", "B", "file01", "file1"};
    finder::sortNames(names);
    // file01 and file1 are equal to a reader; bytes decide, so the order is stable.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "file01", "file1", "file1", "File2", "file10"}));
}

TEST(FinderEntry, UpdateCellAsksASubclassMadeAtRunTimeForItsDetails) {
    // A subclass of the kind the cloud browser makes: its details come from loadData.
    static objc::Class* cls = [] {
        objc::Class* c = objc::objc_allocateClassPair(objc::objc_getClass("LFFinderEntry"), "FinderTestCloudEntry", 0);
        objc::class_addMethod(c, objc::sel_registerName("loadData"),
                              objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args) {
                                  // The details are handed back through the entry's own setter
                                  // instead of a return value. 1536 bytes must later read as "1.5
                                  // KB".
                                  objc::send(self, "fDate:fSize:", foundation::NSDate::create(0), 1536);
                                  return Value();
                              }),
                              "v@:");
        // The class is registered with its method already in place, before the first alloc below.
        objc::objc_registerClassPair(c);
        return c;
    }();
    Value entry = objc::send(objc::send(cls, "alloc"), "init");
    ASSERT_NE(entry.as<finder::LFFinderEntry>(), nullptr);
    objc::send(entry, "setDisplayName:", "Quarterly.pdf");
    objc::send(entry, "setAccessory:", 1);

    Value cell = objc::send(objc::send(objc::objc_getClass("LFFinderTableCell"), "alloc"),
                            "initWithReuseIdentifier:", "R");
    auto* c = cell.as<finder::LFFinderTableCell>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->reuseIdentifier(), "R");
    ASSERT_NE(c->detailTextLabel(), nullptr);
    // Nothing in the test calls loadData itself, so a date and size in the cell prove that
    // updateCell: sent the message and reached the run-time override.
    objc::send(entry, "updateCell:", cell);
    EXPECT_EQ(c->textLabel()->text(), "Quarterly.pdf");
    // Accessory 1, set on the entry above, is shown by the cell as the disclosure indicator.
    EXPECT_EQ(c->accessoryType(), uikit::UITableViewCellAccessoryDisclosureIndicator);
    const std::string detail = c->detailTextLabel()->text();
    // Stops the test before substr(16), which throws when the text is shorter than that.
    ASSERT_GE(detail.size(), 16u);
    EXPECT_EQ(detail.substr(0, 3), "200");  // 2001-01-01 in any time zone near UTC, or 2000-12-31
    EXPECT_EQ(detail.substr(16), "  1.5 KB");
}

TEST(FinderEntry, DetailsMayBeMissing) {
    auto e = objc::make<finder::LFFinderEntry>("Photos", true);
    // A nil date and a nil size leave no text at all. With only a size set below, the text is "2.0
    // KB" without the two spaces that otherwise part it from the date.
    objc::send(e, "fDate:fSize:", Value(), Value());
    EXPECT_EQ(e->detailText(), "");
    // The entry was made with true as its second argument and gets accessory 1 without any setter
    // call.
    EXPECT_EQ(e->accessory(), 1);
    objc::send(e, "fDate:fSize:", Value(), 2048);
    EXPECT_EQ(e->detailText(), "2.0 KB");
}

// Reuses the browser fixture for its device files, window and root controller, under a suite name
// of its own.
class PreviewTest : public BrowserTest {};

TEST_F(PreviewTest, ShowsAPictureOrTheFilesSize) {
    uikit::UIGraphicsBeginImageContext({40, 30});
    auto image = uikit::UIGraphicsGetImageFromCurrentImageContext();
    uikit::UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    put("/var/mobile/Library/Caches/x/pic.png", image->pngBytes());
    put("/var/mobile/Library/Caches/x/notes.txt", std::string(2048, 'n'));

    Value pic = objc::send(objc::send(objc::objc_getClass("LFFinderPreviewController"), "alloc"),
                           "initWithPath:", "/var/mobile/Library/Caches/x/pic.png");
    auto* p = pic.as<finder::LFFinderPreviewController>();
    ASSERT_NE(p, nullptr);
    // This controller is never presented, so asking for its view is what loads it and builds the
    // image view and labels.
    p->view();
    ASSERT_NE(p->imageView(), nullptr);
    // The picture was drawn 40 wide, and a picture this small is shown at its own width, not
    // stretched.
    EXPECT_EQ(p->imageView()->frame().size.width, 40);
    EXPECT_EQ(p->nameLabel()->text(), "pic.png");

    auto text = finder::LFFinderPreviewController::create("/var/mobile/Library/Caches/x/notes.txt");
    auto nav = uikit::UINavigationController::create(text);
    // A navigation controller's toolbar starts hidden, and the Open item can be found as a view
    // only when the toolbar is shown.
    nav->setToolbarHidden(false);
    auto item = uikit::UIBarButtonItem::createTitle("Open", 0, Value(), "");
    objc::send(text, "setToolbarItems:", foundation::NSArray::create({Value(item)}));
    objc::send(root, "presentViewController:animated:completion:", nav, false, Value());
    settle();
    // Text is no picture, so there is no image view, and the size takes its place: 2048 bytes read
    // as "2.0 KB".
    EXPECT_EQ(text->imageView(), nullptr);
    EXPECT_EQ(text->infoLabel()->text(), "2.0 KB");
    EXPECT_EQ(text->title(), "notes.txt");
    EXPECT_NE(automation::findBarItemView("Open"), nullptr);
}

}  // namespace
}  // namespace finderui
