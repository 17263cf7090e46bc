/*
 * Drives the image picker through runtime messages and simulated taps, then checks what reaches
 * the delegate and what the photo library makes of its index. Most tests build a picker with
 * makePicker, show it with present, act through the automation verbs and read the outcome from
 * deliveries, a list shared by the whole process that the fixture empties around each test.
 * Delivered records are compared with kLibrary, the table of items on a freshly populated device.
 * Two tests overwrite the index on the temporary device, which has to happen before a picker is
 * presented or items is called.
 */
#include <filesystem>
#include <fstream>
#include <set>

#include "picker_fixture.h"
#include "foundation/path_utils.h"
#include "automation/picker_verbs.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/pickers/library_screen.h"
#include "uikit/tables/ui_table_view.h"

namespace pickertest {
namespace {

using foundation::NSArray;
using foundation::NSData;
using foundation::NSDictionary;
using foundation::NSURL;

TEST_F(PickerFixture, PrivatePropertyStoreKeepsEachKeyUntilReplacedOrCleared) {
    Value picker = makePicker(0, false);
    auto composeA = UIViewController::create();
    auto composeB = UIViewController::create();
    struct Step {
        const char* key;
        Value value;  // nil clears
        const char* readKey;
        Value expected;
    };
    // The rows run in order against one picker, so each builds on what earlier rows stored. Row
    // three writes the camera key again but reads the library key, which must still give composeA
    // from row one; only row four replaces it.
    const Step steps[] = {
        {"BLLibraryDelegate", Value(composeA), "BLLibraryDelegate", Value(composeA)},
        {"BLCameraDelegate", Value(composeB), "BLCameraDelegate", Value(composeB)},
        {"BLCameraDelegate", Value(composeB), "BLLibraryDelegate", Value(composeA)},   // keys are separate
        {"BLLibraryDelegate", Value(composeB), "BLLibraryDelegate", Value(composeB)},  // replaced
        {"BLLibraryDelegate", Value(), "BLLibraryDelegate", Value()},                  // cleared
        {"counter", Value(7), "counter", Value(7)},
        {"name", Value("text"), "name", Value("text")},
        {"name", Value("text"), "unknown", Value()},
    };
    for (const Step& s : steps) {
        objc::send(picker, "_setValue:forProperty:", s.value, s.key);
        EXPECT_EQ(objc::send(picker, "_valueForProperty:", s.readKey), s.expected) << s.key << " -> " << s.readKey;
    }
    objc::send(picker, "_setImagePickerSavingOptions:", 6);
    EXPECT_EQ(objc::send(picker, "_imagePickerSavingOptions").toInt(), 6);
    // makePicker was called with multiple false and so never sent the setter; this reads the
    // picker's own default.
    EXPECT_FALSE(objc::send(picker, "_allowsMultipleSelection").toBool());
    objc::send(picker, "_setAllowsMultipleSelection:", true);
    EXPECT_TRUE(objc::send(picker, "_allowsMultipleSelection").toBool());
}

TEST_F(PickerFixture, SourceTypesAndTheirMediaTypes) {
    struct Case {
        bool camera;
        long source;
        bool available;
    };
    // Source 0 is available with or without a camera, and source 1 follows the camera. Sources 2
    // and -1 are refused even with a camera present, so an unknown number is not mistaken for a
    // known one.
    const Case cases[] = {{true, 0, true},  {true, 1, true},   {true, 2, false},
                          {false, 0, true}, {false, 1, false}, {true, -1, false}};
    for (const Case& c : cases) {
        // Camera availability belongs to the class, not to a picker, so it outlives this test's
        // objects; the fixture's TearDown sets it back to true for the next test.
        UIImagePickerController::setCameraAvailable(c.camera);
        EXPECT_EQ(objc::sendClass("UIImagePickerController", "isSourceTypeAvailable:", c.source).toBool(), c.available)
            << c.source;
        Value types = objc::sendClass("UIImagePickerController", "availableMediaTypesForSourceType:", c.source);
        if (!c.available) {
            // An unavailable source answers nil rather than an empty array.
            EXPECT_TRUE(types.isNil());
            continue;
        }
        auto* list = types.as<NSArray>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(
            foundation::plistEqual(types, Value(NSArray::create({Value("public.image"), Value("public.movie")}))));
    }
    // Without a camera the picker refuses the camera source and stays on the library.
    UIImagePickerController::setCameraAvailable(false);
    // The last argument keeps makePicker from sending setMediaTypes:, which would otherwise pass
    // on the nil that source 1 gives while there is no camera.
    Value picker = makePicker(1, false, false);
    EXPECT_EQ(objc::send(picker, "sourceType").toInt(), 0);
}

// What one library item must look like once delivered; checkRecord compares a record with it field
// by field.
struct Expected {
    long number;
    const char* mediaType;
    const char* storedPath;  // the stored file; its bytes are the record's data when offered
    bool offersData;
    const char* referenceURL;
    double width, height;  // of the decoded image; 0 for a video
};

// Rows stand in number order without gaps, because tests look up item n as kLibrary[n - 1]. Item 3
// is the still whose record carries no stored bytes and item 4 is the video, so together the rows
// cover the three shapes a record can take here.
const Expected kLibrary[] = {
    {1, "public.image", "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", true,
     "assets-library://asset/asset.JPG?id=1&ext=JPG", 64, 48},
    {2, "public.image", "/var/mobile/Media/DCIM/100APPLE/IMG_0002.PNG", true,
     "assets-library://asset/asset.PNG?id=2&ext=PNG", 48, 64},
    {3, "public.image", "/var/mobile/Media/DCIM/100APPLE/IMG_0003.JPG", false,
     "assets-library://asset/asset.JPG?id=3&ext=JPG", 80, 60},
    {4, "public.movie", "/var/mobile/Media/DCIM/100APPLE/IMG_0004.MOV", false,
     "assets-library://asset/asset.MOV?id=4&ext=MOV", 0, 0},
};

// The ASSERT macros return only from this helper, so a caller looping over records goes on to the
// next one after a failure. The trace adds the item number to each failure message, since the line
// numbers are the same for all items.
void checkRecord(const Value& record, const Expected& e) {
    SCOPED_TRACE("item " + std::to_string(e.number));
    auto* rec = record.as<NSDictionary>();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->objectForKey(UIImagePickerControllerMediaType).str(), e.mediaType);
    auto* ref = rec->objectForKey(UIImagePickerControllerReferenceURL).as<NSURL>();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->absoluteString(), e.referenceURL);
    // The extension comes from the path alone: asset.JPG?id=1&ext=JPG must give JPG, the same as
    // IMG_0001.JPG, with the query left out.
    EXPECT_EQ(ref->pathExtension(), foundation::pathExtension(e.storedPath));
    bool video = std::string(e.mediaType) == "public.movie";
    auto* url = rec->objectForKey(UIImagePickerControllerMediaURL).as<NSURL>();
    auto* data = rec->objectForKey(UIImagePickerControllerOriginalImageData).as<NSData>();
    auto* image = rec->objectForKey(UIImagePickerControllerOriginalImage).as<UIImage>();
    // A video is handed over as a file address only. The return is needed because the checks below
    // demand a decoded image and no file address.
    if (video) {
        ASSERT_NE(url, nullptr);
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->path(), e.storedPath);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(data, nullptr);
        return;
    }
    EXPECT_EQ(url, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(e.width, e.height));
    if (e.offersData) {
        ASSERT_NE(data, nullptr);
        // The data must be the stored file byte for byte, which an encoding made afresh from the
        // decoded image would not guarantee.
        EXPECT_EQ(data->bytes(), readReal(e.storedPath));
    } else {
        EXPECT_EQ(data, nullptr);
    }
}

TEST_F(PickerFixture, MultipleSelectionDeliversRecordsInTheOrderPicked) {
    Value picker = present(makePicker(0, true));
    // Neither ascending nor descending, so records sorted by number or listed in library order
    // would fail the comparison below.
    const std::vector<long> order{2, 4, 1, 3};
    {
        auto done = automation::pickPhotos(order);
        ASSERT_TRUE(done) << foundation::errorText(done);
    }
    // Four picks make one callback with an array, not four callbacks.
    ASSERT_EQ(deliveries().size(), 1u);
    const Delivery& d = deliveries()[0];
    EXPECT_EQ(d.selector, "imagePickerController:didFinishPickingMultipleMediaWithInfo:");
    EXPECT_EQ(d.picker.object(), picker.object());
    auto* list = d.info.as<NSArray>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), order.size());
    // Position i holds the i-th pick: order[0] is 2, so the first record is checked against
    // kLibrary[1].
    for (std::size_t i = 0; i < order.size(); ++i) checkRecord(list->objectAtIndex(i), kLibrary[order[i] - 1]);
    // The delegate closes the picker; until then it stays on screen.
    EXPECT_EQ(root->presentedViewController(), picker.object());
}

TEST_F(PickerFixture, StillWithoutStoredBytesReencodesToAJPEGOfTheSameSize) {
    auto items = PhotoLibrary::items();
    ASSERT_TRUE(items) << items.error().message();
    ASSERT_EQ(items->size(), 4u);
    // Index 2 is item 3, the still that offers no stored bytes, so its image has to be encoded to
    // get a file from it.
    auto rec = PhotoLibrary::record((*items)[2]);
    ASSERT_TRUE(rec) << rec.error().message();
    EXPECT_FALSE((*rec)->contains(UIImagePickerControllerOriginalImageData));
    auto* image = (*rec)->objectForKey(UIImagePickerControllerOriginalImage).as<UIImage>();
    ASSERT_NE(image, nullptr);
    auto jpeg = UIImageJPEGRepresentation(image, 1.0);
    ASSERT_TRUE(jpeg);
    const std::string& b = jpeg->bytes();
    // Also keeps b.size() - 2 below from wrapping around on a short result.
    ASSERT_GT(b.size(), 4u);
    // A JPEG stream opens with the start marker FF D8, followed by the FF of the next marker, and
    // closes with the end marker FF D9.
    EXPECT_EQ(b.substr(0, 3), std::string("\xFF\xD8\xFF"));
    EXPECT_EQ(b.substr(b.size() - 2), std::string("\xFF\xD9"));
    auto back = UIImage::imageWithData(jpeg.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), image->size());
    // At quality 1.0 the picture survives: compare a few pixels.
    for (auto [x, y] : {std::pair{5, 5}, {40, 30}, {70, 55}}) {
        // The three points lie inside the 80 by 60 picture. JPEG loses a little even at full
        // quality, so each channel may differ by up to 6 levels.
        RGBA8 a = image->pixelAt(x, y), c = back->pixelAt(x, y);
        EXPECT_NEAR(a.r, c.r, 6);
        EXPECT_NEAR(a.g, c.g, 6);
        EXPECT_NEAR(a.b, c.b, 6);
    }
}

TEST_F(PickerFixture, RowsShowThumbnailsOfStills) {
    present(makePicker(0, true));
    struct Row {
        const char* title;
        bool thumbnail;
    };
    for (const Row& r : {Row{"Photo 1", true}, Row{"Photo 2", true}, Row{"Photo 3", true}, Row{"Video 4", false}}) {
        auto* cell = dynamic_cast<UITableViewCell*>(automation::findRow(r.title));
        ASSERT_NE(cell, nullptr) << r.title;
        auto image = cell->imageView()->image();
        EXPECT_EQ(bool(image), r.thumbnail) << r.title;
        if (image) {
            // The size is the same square for all three stills, though their pictures measure 64
            // by 48, 48 by 64 and 80 by 60.
            EXPECT_EQ(image->size(), CGSizeMake(40, 40)) << r.title;
        }
    }
    // Filled edge to edge: the tall PNG leaves no empty band at the sides.
    auto items = PhotoLibrary::items();
    ASSERT_TRUE(items) << items.error().message();
    ASSERT_GE(items->size(), 2u);
    // Item 2 is 48 wide and 64 tall. Fitted whole into a 40 square it would be 30 wide, leaving 5
    // empty columns on each side, and the pixel at x 0 halfway down would fall in one of them.
    auto thumb = PhotoLibrary::thumbnail((*items)[1], 40);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelAt(0, 20).a, 255);
    // Opacity alone would also pass for a band painted black, so the colour must not be black
    // either.
    EXPECT_NE(thumb->pixelAt(0, 20).r + thumb->pixelAt(0, 20).g + thumb->pixelAt(0, 20).b, 0);
}

TEST_F(PickerFixture, MediaTypesDecideWhichItemsAreListed) {
    Value picker = present(makePicker(0, true, false));  // stills only, the default
    auto* screen = automation::shownLibraryScreen();
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> titles;
    for (auto& item : screen->items()) titles.push_back(item.title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Photo 1", "Photo 2", "Photo 3"}));
    EXPECT_NE(automation::findRow("Photo 3"), nullptr);
    // Item 4 is in the library, but this picker does not list videos, so picking it fails as if it
    // did not exist.
    auto r = automation::pickPhotos({4});
    EXPECT_EQ(foundation::errorText(r), "no item 4 in the photo library");
    // The types change while the picker is on screen. The same screen pointer is read afterwards,
    // so the list has to refresh in place, without being presented again.
    objc::send(picker, "setMediaTypes:", NSArray::create({Value("public.movie")}));
    ASSERT_EQ(screen->items().size(), 1u);
    EXPECT_EQ(screen->items()[0].title(), "Video 4");
    EXPECT_NE(automation::findRow("Video 4"), nullptr);
    EXPECT_EQ(automation::findRow("Photo 1"), nullptr);
}

TEST_F(PickerFixture, SingleSelectionDeliversTheTappedItemAtOnce) {
    Value picker = present(makePicker(0, false));
    EXPECT_EQ(automation::findBarItemView("Done"), nullptr);
    // The request is refused as a whole: item 1 is not delivered before the second number is found
    // to be too many.
    EXPECT_EQ(foundation::errorText(automation::pickPhotos({1, 2})), "this picker takes one item at a time");
    EXPECT_TRUE(deliveries().empty());
    ASSERT_TRUE(automation::tapRow("Photo 2"));
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].selector, "imagePickerController:didFinishPickingMediaWithInfo:");
    // In single selection the info is the record itself, not an array holding one.
    checkRecord(deliveries()[0].info, kLibrary[1]);
}

TEST_F(PickerFixture, DoneIsOfferedOnlyOnceSomethingIsMarkedAndUnmarkingRemovesAnItem) {
    present(makePicker(0, true));
    auto* screen = automation::shownLibraryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->doneItem(), nullptr);
    EXPECT_FALSE(screen->doneItem()->isEnabled());
    // The marks go from 3, to 3 and 1, to 1 alone, because a second tap on a marked row takes it
    // out of the selection.
    ASSERT_TRUE(automation::tapRow("Photo 3"));
    ASSERT_TRUE(automation::tapRow("Photo 1"));
    ASSERT_TRUE(automation::tapRow("Photo 3"));  // unmarks
    EXPECT_EQ(screen->selection(), (std::vector<long>{1}));
    EXPECT_EQ(static_cast<UITableViewCell*>(automation::findRow("Photo 1"))->accessoryType(),
              UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(static_cast<UITableViewCell*>(automation::findRow("Photo 3"))->accessoryType(),
              UITableViewCellAccessoryNone);
    ASSERT_TRUE(automation::tapBarItem("Done"));
    ASSERT_EQ(deliveries().size(), 1u);
    auto* list = deliveries()[0].info.as<NSArray>();
    ASSERT_NE(list, nullptr);
    // With multiple selection on, even a single item arrives inside an array.
    ASSERT_EQ(list->count(), 1u);
    checkRecord(list->objectAtIndex(0), kLibrary[0]);
}

TEST_F(PickerFixture, CancelGoesToTheDelegateOrElseClosesThePicker) {
    Value picker = present(makePicker(0, true));
    ASSERT_TRUE(automation::tapBarItem("Cancel"));
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].selector, "imagePickerControllerDidCancel:");
    EXPECT_EQ(deliveries()[0].picker.object(), picker.object());
    EXPECT_EQ(root->presentedViewController(), picker.object());
    // The delegate only records the cancel, so the test closes the picker itself; root must be
    // free before it can present the second one.
    objc::send(picker, "dismissViewControllerAnimated:completion:", false, Value());
    runLoop();

    // The first call of this function also registers the class behind SingleOnlyDelegate with its
    // one callback, which must be in place before the picker can call an instance of it.
    recordingDelegateClass();
    auto silent = objc::make<SingleOnlyDelegate>();
    Value other = present(makePicker(0, false, true, Value(silent)));
    ASSERT_EQ(root->presentedViewController(), other.object());
    ASSERT_TRUE(automation::tapBarItem("Cancel"));
    runLoop();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Still the one cancel from the first picker: the second went to no delegate method, and the
    // picker closed itself instead.
    EXPECT_EQ(deliveries().size(), 1u);
}

TEST_F(PickerFixture, PickingReachesItemsScrolledOutOfView) {
    auto real = foundation::Device::realPath(PhotoLibrary::kIndexPath);
    ASSERT_TRUE(real);
    {
        // The inner scope closes the stream, so the whole index is on disk before the picker reads
        // it. All forty entries share one stored picture and differ only in their id.
        std::ofstream out(*real, std::ios::trunc);
        out << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>)";
        for (int i = 1; i <= 40; ++i)
            out << "<dict><key>id</key><integer>" << i
                << "</integer><key>path</key><string>/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG</string>"
                   "<key>type</key><string>public.image</string></dict>";
        out << "</array></plist>";
    }
    present(makePicker(0, true));
    EXPECT_EQ(automation::findRow("Photo 35"), nullptr) << "below the screen at first";
    {
        // Item 35 lies below the visible rows, 2 is back near the top and 20 is in between, so
        // picking has to scroll both ways and still keep the order asked for.
        auto done = automation::pickPhotos({35, 2, 20});
        ASSERT_TRUE(done) << foundation::errorText(done);
    }
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(referenceQueries(deliveries()[0].info),
              (std::vector<std::string>{"id=35&ext=JPG", "id=2&ext=JPG", "id=20&ext=JPG"}));
}

TEST_F(PickerFixture, LibraryWithDamagedOrMissingEntriesListsOnlyWhatItCanOffer) {
    auto real = foundation::Device::realPath(PhotoLibrary::kIndexPath);
    ASSERT_TRUE(real);
    {
        std::ofstream out(*real, std::ios::trunc);
        // Only the first entry is sound. The last names a file that exists but is a movie labelled
        // as an image; listing keeps it, and the mismatch shows only when its record is made.
        out << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>
<dict><key>id</key><integer>1</integer><key>path</key><string>/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG</string><key>type</key><string>public.image</string><key>original</key><true/></dict>
<dict><key>id</key><integer>1</integer><key>path</key><string>/var/mobile/Media/DCIM/100APPLE/IMG_0002.PNG</string><key>type</key><string>public.image</string></dict>
<dict><key>id</key><integer>5</integer><key>path</key><string>/var/mobile/Media/DCIM/100APPLE/GONE.JPG</string><key>type</key><string>public.image</string></dict>
<dict><key>id</key><integer>6</integer><key>path</key><string>/../../etc/passwd</string><key>type</key><string>public.image</string></dict>
<dict><key>id</key><integer>7</integer><key>path</key><string>/var/mobile/Media/DCIM/100APPLE/IMG_0004.MOV</string><key>type</key><string>public.image</string></dict>
</array></plist>)";
    }
    auto items = PhotoLibrary::items();
    ASSERT_TRUE(items) << items.error().message();
    std::vector<long> numbers;
    for (auto& i : *items) numbers.push_back(i.number);
    // A repeated number, a missing file and a path off the device are left out.
    ASSERT_EQ(numbers, (std::vector<long>{1, 7}));
    // A "still" that is no image gives no record rather than one without a picture.
    auto record = PhotoLibrary::record((*items)[1]);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().message(), "the photo /var/mobile/Media/DCIM/100APPLE/IMG_0004.MOV is not an image");

    // An index that cannot be read, or is no list, fails saying so.
    const struct {
        const char* contents;
        const char* error;  // the start of the failure's message
    } indexes[] = {
        {"not a property list", "the photo library's index is damaged"},
        {R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict/></plist>)",
         "the photo library's index is damaged"},
    };
    // The first text does not parse at all, while the second is a well-formed property list whose
    // top is a dictionary instead of an array; both count as damage.
    for (const auto& c : indexes) {
        {
            std::ofstream out(*real, std::ios::trunc);
            out << c.contents;
        }
        auto none = PhotoLibrary::items();
        ASSERT_FALSE(none) << c.contents;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(none.error().message().rfind(c.error, 0), 0u) << none.error().message();
    }
    // A missing index gets its own message, distinct from damage, and it names the path on the
    // device rather than the real one.
    std::filesystem::remove(*real);
    auto missing = PhotoLibrary::items();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              std::string("the photo library's index cannot be read: ") + PhotoLibrary::kIndexPath);
}

}  // namespace
}  // namespace pickertest
