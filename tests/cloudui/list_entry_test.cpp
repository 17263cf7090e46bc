// The row entry made from an entry record, and the error alert.
#include <deque>

#include "cloud/cloud_entry.h"
#include "cloud/http_error.h"
#include "list_fixture.h"

namespace listtest {
namespace {

using bl::BLCloudEntry;

Ref<NSArray> record(std::vector<Value> fields) { return NSArray::create(std::move(fields)); }

TEST(ListEntryTest, RecordsOfThreeAreFoldersAndLongerOnesFiles) {
    bl::registerCloudEntryClass();  // made by name below, also when this test runs alone
    auto when = foundation::NSDate::create(1000);
    // The number of fields decides the kind: three make a folder, a fourth makes a file even when
    // it is false. The address is the fifth.
    struct Case {
        Ref<NSArray> fields;
        bool folder;
        std::string uri;
    } cases[] = {
        {record({Value("Trips"), Value(when), Value(0L)}), true, ""},
        {record({Value("a.txt"), Value(when), Value(12L), Value(false)}), false, ""},
        {record({Value("b.txt"), Value(when), Value(12L), Value("rev1"), Value("http://h/b")}), false, "http://h/b"},
    };
    for (const auto& c : cases) {
        // The entry is made by class name and selector, so this also checks that the class was
        // registered with its initialiser.
        Value entry = objc::send(objc::sendClass("BLCloudEntry", "alloc"), "initWithCloudData:", c.fields);
        auto* e = entry.as<BLCloudEntry>();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->displayName(), c.fields->objectAtIndex(0).str());
        EXPECT_EQ(e->isDir(), c.folder);
        EXPECT_EQ(e->accessory(), c.folder ? 1 : 0);
        EXPECT_EQ(objc::send(entry, "fileURI").str(), c.uri);
        // A nil address reads as "" through str(), so nil is asked for separately.
        EXPECT_EQ(objc::send(entry, "fileURI").isNil(), c.uri.empty());
    }
}

TEST(ListEntryTest, AFileOfASharedNameKeepsItsIdAndAFalseAddressIsNone) {
    auto when = foundation::NSDate::create(1000);
    // The fields are name, date, size, revision, address and id, in that order. False holds the
    // place of a missing revision or address so that the id stays sixth.
    struct Case {
        Ref<NSArray> fields;
        std::string uri, id;
    } cases[] = {
        {record({Value("R.pdf"), Value(when), Value(1L), Value("e"), Value("http://h/1"), Value("d1")}), "http://h/1",
         "d1"},
        {record({Value("R.pdf"), Value(when), Value(1L), Value(false), Value(false), Value("7")}), "", "7"},
        // Records as older versions stored them carry no id.
        {record({Value("R.pdf"), Value(when), Value(1L), Value("e"), Value("http://h/1")}), "http://h/1", ""},
        {record({Value("R.pdf"), Value(when), Value(1L), Value(false)}), "", ""},
        // What is not an id is none.
        {record({Value("R.pdf"), Value(when), Value(1L), Value(false), Value(false), Value(7L)}), "", ""},
        {record({Value("R"), Value(when), Value(0L), Value(false), Value(false), Value("")}), "", ""},
    };
    for (const auto& c : cases) {
        auto e = BLCloudEntry::create(Value(c.fields));
        // This holds for the last case too, which has size 0 and an empty id but still six fields.
        EXPECT_FALSE(e->isDir());
        EXPECT_EQ(e->fileURI().str(), c.uri);
        EXPECT_EQ(e->fileURI().isNil(), c.uri.empty());
        EXPECT_EQ(e->identifier(), c.id);
    }
}

TEST(ListEntryTest, DetailsAreHandedToTheLibraryOnce) {
    auto when = foundation::NSDate::create(1000);
    // 1536 bytes are 1.5 times 1024, which the detail line below shows as "1.5 KB".
    auto file = BLCloudEntry::create(Value(record({Value("a.txt"), Value(when), Value(1536L), Value("r")})));
    // A new entry has no details yet; loadData is what fills in the date and the size.
    EXPECT_FALSE(file->hasDetails());
    objc::send(file, "loadData");
    ASSERT_TRUE(file->hasDetails());
    ASSERT_TRUE(file->fileDate());
    EXPECT_EQ(file->fileDate()->timeIntervalSinceReferenceDate(), 1000);
    EXPECT_EQ(file->fileSize().toInt(), 1536);
    objc::send(file, "loadData");  // nothing more to give; what was given stays
    EXPECT_EQ(file->fileSize().toInt(), 1536);
    EXPECT_NE(file->detailText().find("1.5 KB"), std::string::npos);

    auto folder = BLCloudEntry::create(Value(record({Value("Trips"), Value(when), Value(0L)})));
    folder->loadData();
    EXPECT_TRUE(folder->fileSize().isNil());  // a folder shows no size
}

// A record's fields as a compact listing keeps them; the texts stay in
// `texts`.
std::vector<foundation::PlainField> plainFields(const NSArray& rec, std::deque<std::string>& texts) {
    using Kind = foundation::PlainField::Kind;
    // The text fields rely on the strings kept in `texts`, which therefore has to outlive the
    // result. A deque leaves its elements where they are while it grows at the end; a vector could
    // move them and spoil the fields made before.
    std::vector<foundation::PlainField> out;
    for (std::size_t i = 0; i < rec.count(); ++i) {
        const Value v = rec.objectAtIndex(i);
        // Booleans are picked out before the last branch, so that a false placeholder does not
        // turn into the number 0. That branch takes whatever is left as an integer, so a record
        // passed here may hold nothing but dates, booleans, texts and integers.
        if (auto* d = v.as<foundation::NSDate>())
            out.push_back({Kind::Date, {}, 0, d->timeIntervalSinceReferenceDate()});
        else if (v.isBool()) out.push_back({Kind::Bool, {}, v.toBool() ? 1 : 0, 0});
        else if (v.isString()) out.push_back({Kind::Text, texts.emplace_back(v.str()), 0, 0});
        else out.push_back({Kind::Integer, {}, v.toInt(), 0});
    }
    return out;
}

TEST(ListEntryTest, AnEntryFromAKeptRecordsFieldsIsTheOneFromTheRecord) {
    auto when = foundation::NSDate::create(1000);
    // A folder, files of four to six fields, false placeholders and an empty id: the shapes in
    // which the two ways of reading a record could come apart.
    const Ref<NSArray> cases[] = {
        record({Value("Trips"), Value(when), Value(0L)}),
        record({Value("a.txt"), Value(when), Value(1536L), Value(false)}),
        record({Value("b.txt"), Value(when), Value(12L), Value("rev1"), Value("http://h/b")}),
        record({Value("R.pdf"), Value(when), Value(1L), Value("e"), Value("http://h/1"), Value("d1")}),
        record({Value("R.pdf"), Value(when), Value(1L), Value(false), Value(false), Value("7")}),
        record({Value("R"), Value(when), Value(0L), Value(false), Value(false), Value("")}),
    };
    for (const auto& rec : cases) {
        SCOPED_TRACE(rec->description());
        // New for each record and declared before the fields, so the texts are still there while
        // both entries are compared.
        std::deque<std::string> texts;
        const auto fields = plainFields(*rec, texts);
        auto fromRecord = BLCloudEntry::create(Value(rec));
        auto fromFields = BLCloudEntry::create(fields.data(), fields.size());
        EXPECT_EQ(fromFields->displayName(), fromRecord->displayName());
        EXPECT_EQ(fromFields->isDir(), fromRecord->isDir());
        EXPECT_EQ(fromFields->accessory(), fromRecord->accessory());
        EXPECT_EQ(fromFields->fileURI().isNil(), fromRecord->fileURI().isNil());
        EXPECT_EQ(fromFields->fileURI().str(), fromRecord->fileURI().str());
        EXPECT_EQ(fromFields->identifier(), fromRecord->identifier());
        // Date and size come with loadData, so both entries load before these are compared.
        fromRecord->loadData();
        fromFields->loadData();
        ASSERT_TRUE(fromFields->fileDate());
        EXPECT_EQ(fromFields->fileDate()->timeIntervalSinceReferenceDate(), 1000);
        // A folder's size is nil although its record holds 0, so nil is compared on its own and
        // not just through the number.
        EXPECT_EQ(fromFields->fileSize().isNil(), fromRecord->fileSize().isNil());
        EXPECT_EQ(fromFields->fileSize().toInt(), fromRecord->fileSize().toInt());
        EXPECT_EQ(fromFields->detailText(), fromRecord->detailText());
    }
}

using ListAlertTest = ListTest;

TEST_F(ListAlertTest, ErrorAlertShowsTheStatusAndTheBodyWhenItIsText) {
    // The second body contains a genuine U+FFFD and is valid UTF-8, so it is shown whole. The
    // bytes FF FE are not UTF-8 and leave the message empty. Status 0 without a body still brings
    // an alert, titled "HTTP 0".
    struct Case {
        long status;
        std::string body, message;
    } cases[] = {
        {404, "not found", "not found"},
        {500, "caf\xc3\xa9 \xef\xbf\xbd", "caf\xc3\xa9 \xef\xbf\xbd"},
        {503, std::string("\xff\xfe", 2), ""},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        bl::showHTTPError(c.status, c.body);
        auto shown = alerts();
        // One at a time, because the tap at the end of each turn closes the alert before the next
        // case.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), "HTTP " + std::to_string(c.status));
        EXPECT_EQ(shown[0]->message(), c.message);
        EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
        EXPECT_EQ(shown[0]->cancelButtonIndex(), 0);
        EXPECT_TRUE(shown[0]->delegate().isNil());
        shown[0]->tapButtonAtIndex(0);
    }
}

}  // namespace
}  // namespace listtest
