/*
 * Feeds canned service replies through the listing code and compares what comes out as short
 * texts, from reading and ordering records to storing listings, following pages and parsing dates.
 * An account dictionary carries the state between calls: reading a reply fills its "fh" map from
 * path to id, storing a listing keeps the records and, for Dropbox, a folder hash, and later
 * address lookups draw on both. A subfolder's address on an id-based service therefore needs its
 * id in that map first, which the parent's listing normally provides. The show helpers flatten
 * records so that a failed comparison prints the whole listing. The preferred language and the TZ
 * variable belong to the whole process, so the tests that change them also set them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "foundation/bundle.h"
#include "foundation/plist.h"
#include "cloud/date_text.h"
#include "cloud/listing.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "listing_replies.h"

namespace {

using foundation::NSArray;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

// One record as a compact text: name|F or file|unix seconds|size|revision|url.
std::string show(const Value& rec) {
    // A record is an array read by position: name, date and size, then for a file its revision and
    // perhaps a download address. The length is what tells the kinds apart, so three elements mean
    // a folder and four or more a file.
    auto* a = rec.as<NSArray>();
    if (!a) return "?";
    std::string s = a->objectAtIndex(0).str();
    s += a->count() < 4 ? "|F" : "|f";
    auto* d = a->objectAtIndex(1).as<NSDate>();
    s += '|';
    // An item without a usable date still holds a date object at second 0, as the expected texts
    // with "|0|" show; "?" appears only when position 1 holds something that is not a date.
    s += d ? std::to_string(static_cast<long long>(d->timeIntervalSince1970())) : std::string("?");
    s += '|';
    s += std::to_string(a->objectAtIndex(2).toInt());
    if (a->count() >= 4) {
        Value r = a->objectAtIndex(3);
        s += '|';
        // A file's revision is either text or the boolean false, which stands for no revision.
        // Anything else, true included, becomes "?" so that a wrong type cannot pass for a valid
        // record.
        s += r.isString() ? r.str() : r.isBool() && !r.toBool() ? std::string("false") : std::string("?");
    }
    if (a->count() >= 5) {
        s += '|';
        s += a->objectAtIndex(4).str();
    }
    return s;
}

// The listing must not be null. Even a reply that could not be read yields an empty array, which
// gives an empty vector here.
std::vector<std::string> show(const Ref<NSArray>& listing) {
    std::vector<std::string> out;
    for (const auto& r : listing->items()) out.push_back(show(r));
    return out;
}

// The marker text keeps an account that has no "fh" map at all apart from one whose map lacks the
// path.
std::string fhOf(const Ref<NSDictionary>& account, const std::string& path) {
    auto* fh = account->objectForKey("fh").as<NSDictionary>();
    return fh ? fh->objectForKey(path).str() : std::string("<no fh>");
}

TEST(Listing, DropboxPathsBooleansAndHash) {
    auto account = NSDictionary::create();
    // The folder has no stored hash in this new account, so the first address ends in a bare
    // "hash=". The reader is then used in order: addPage() for each reply, and finish() once no
    // further address comes back.
    bl::BLListingReader reader(bl::kDropbox, account, "/Photos");
    EXPECT_EQ(reader.firstAddress(), "https://api.dropbox.com/1/metadata/dropbox/Photos?hash=");
    auto next = reader.addPage(listing_replies::kDropbox.body);
    EXPECT_FALSE(next);
    EXPECT_EQ(reader.hash(), "h42");
    // "Übersicht 9.pdf" stands before "Übersicht 10.pdf" because digit runs compare by value, and
    // the Ü names follow "d" although the records are sorted only when the reader finishes.
    EXPECT_EQ(show(reader.finish()),
              (std::vector<std::string>{"Trips|F|1360087966|0", "a.jpg|f|0|3|false", "b.jpg|f|1360059166|12|r1",
                                        "c|f|0|1|false", "d & <e>.jpg|f|1360059166|12|r2",
                                        "Übersicht 9.pdf|f|1360145566|3|false", "Übersicht 10.pdf|f|1360145566|3|r3"}));
    EXPECT_EQ(account->objectForKey("fh").isNil(), true);  // Dropbox addresses items by path
}

TEST(Listing, BoxTypesIdsAndZones) {
    auto account = NSDictionary::create();
    auto listing = bl::parseListing(bl::kBox, listing_replies::kBox.body, account.get(), "/");
    EXPECT_EQ(show(listing), (std::vector<std::string>{"Docs|F|1360087966|0", "link|f|0|7|false",
                                                       "Report.pdf|f|1360087966|2048|abc", "日本語.txt|f|0|-7|false"}));
    // Reading the listing also wrote these ids into the account, for files and folders alike,
    // under the full path of each item.
    EXPECT_EQ(fhOf(account, "/Report.pdf"), "11");
    EXPECT_EQ(fhOf(account, "/Docs"), "12");
    EXPECT_EQ(fhOf(account, "/link"), "13");
    EXPECT_EQ(fhOf(account, "/日本語.txt"), "14");
    // A subfolder is listed by the id that the parent's listing gave it.
    EXPECT_EQ(bl::listingAddress(bl::kBox, account.get(), "/Docs"),
              "https://api.box.com/2.0/folders/12/items?fields=name,size,content_modified_at,sha1");
}

TEST(Listing, DriveSizesAsTextAndDownloadAddresses) {
    auto account = NSDictionary::create();
    // The folder passed in becomes the prefix of the recorded paths, which is why the id of
    // "Shared" is found under "/Work/Shared" below.
    auto listing = bl::parseListing(bl::kGoogleDrive, listing_replies::kDrive.body, account.get(), "/Work");
    // The size 123456789012 is well past 4294967295, so it has to stay in 64 bits all the way. The
    // quotes around e1 belong to the revision and are kept as they came.
    EXPECT_EQ(show(listing),
              (std::vector<std::string>{"Shared|F|1360087966|0", "Doc|f|0|0|false",
                                        "notes.txt|f|1360087966|123456789012|\"e1\"|https://dl.example/f1"}));
    // A file without a download address gets a four-element record. It does not get a false at
    // position 4, which is filled that way only when an id has to follow it.
    EXPECT_EQ(listing->objectAtIndex(1).as<NSArray>()->count(), 4u);
    EXPECT_EQ(fhOf(account, "/Work/Shared"), "d1");
}

TEST(Listing, SkyDriveCountZeroIsAFolder) {
    auto account = NSDictionary::create();
    auto listing = bl::parseListing(bl::kSkyDrive, listing_replies::kSkyDrive.body, account.get(), "/");
    EXPECT_EQ(show(listing),
              (std::vector<std::string>{"Empty|F|1360059166|0", "Nulls|F|0|0", "photo.jpg|f|1360059166|10|false"}));
}

TEST(Listing, BrokenRepliesListEmptyAndOddItemsAreSkipped) {
    // These cover an empty body, text that is not JSON, an array at the top, "entries" of the
    // wrong type, the list key of another service, a reply cut short and a byte that is not UTF-8.
    // Each must give an empty listing, not a null one, since count() is called on the result.
    const char* empties[] = {"",
                             "not json",
                             "[1,2]",
                             R"({"entries":{}})",
                             R"({"data":[]})",
                             R"({"entries":[{"type":"file","name":"a"}, )",
                             "{\"entries\":[{\"name\":\"\xff\"}]"};
    for (const char* body : empties) {
        auto account = NSDictionary::create();
        EXPECT_EQ(bl::parseListing(bl::kBox, body, account.get(), "/")->count(), 0u) << body;
    }
    auto account = NSDictionary::create();
    // Only "a/b" survives. Elements that are not objects, a missing, empty or non-text name, "."
    // and "..", and a name holding a NUL are all passed over without losing the good item beside
    // them.
    auto listing = bl::parseListing(bl::kBox, R"({"entries":[
        "text", 5, {"type":"file"}, {"type":"file","name":".."}, {"type":"file","name":"."},
        {"type":"file","name":""}, {"type":"file","name":"x\u0000y","id":"8","sha1":"r"},
        {"type":"file","name":"a/b","id":"9"}, {"type":"file","name":7}
    ]})",
                                    account.get(), "/");
    // The slash would otherwise read as a path separator, so the name becomes "a:b", and the id is
    // filed under that changed name too.
    EXPECT_EQ(show(listing), (std::vector<std::string>{"a:b|f|0|0|false"}));
    EXPECT_EQ(fhOf(account, "/a:b"), "9");
    // The item with the NUL in its name had the id "8". A count of one shows that a dropped item
    // leaves no id behind either.
    EXPECT_EQ(account->objectForKey("fh").as<NSDictionary>()->count(), 1u);
}

// A reply is JSON throughout or lists nothing, also where the fault sits in
// a value no item is read from; escapes in keys and texts read as what
// they stand for.
TEST(Listing, FaultsAnywhereInTheReplyListNothing) {
    // The object is left open on purpose: each case below adds its own ending, or a further member
    // and then the ending.
    const std::string item = R"({"type":"file","name":"a")";
    // Every body holds an item that could be read by itself, so a reader that stopped checking
    // after the names would list "a". The faults sit in skipped values, in keys, in brackets and
    // after the end of the document.
    const std::string faulty[] = {
        R"({"entries":[)" + item + R"(,"etag":tru}]})",
        R"({"entries":[)" + item + R"(,"etag":nul}]})",
        R"({"other":falsy,"entries":[)" + item + "}]}",
        R"({"entries":[)" + item + "}]} x",
        R"({"entries":[)" + item + "}]}}",
        R"({"entries":[)" + item + R"(,"etag":"\q"}]})",
        R"({"entries":[)" + item + R"(,"\q":1}]})",
        R"({"entries":[)" + item + ",\"etag\":\"\xff\"}]}",
        R"({"entries":[)" + item + R"(,"tags":[1,-]}]})",
        R"({"entries":[)" + item + R"(,"tags":{"x":}}]})",
        R"({"entries":[)" + item + "},12a]}",
    };
    for (const std::string& body : faulty) {
        auto account = NSDictionary::create();
        EXPECT_EQ(bl::parseListing(bl::kBox, body, account.get(), "/")->count(), 0u) << body;
    }
    // One hundred nested arrays around a true are valid JSON. They stand between "sha1" and "id",
    // so the reader must step over the whole value correctly to find the id behind it.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "[";
    deep += "true";
    for (int i = 0; i < 100; ++i) deep += "]";
    auto account = NSDictionary::create();
    auto listing = bl::parseListing(
        bl::kBox,
        R"({"entr\u0069es":[{"type":"file","n\u0061me":"a\u00e9\"b","sha1":"r\/1","deep":)" + deep +
            R"(,"id":"\u0037"}, {"type":"fold\u0065r","name":"c\\d"}]})",
        account.get(), "/");
    EXPECT_EQ(show(listing), (std::vector<std::string>{"c\\d|F|0|0", "a\xc3\xa9\"b|f|0|0|r/1"}));
    EXPECT_EQ(fhOf(account, "/a\xc3\xa9\"b"), "7");
}

// Names of every short length with a "/" or a NUL at the start, middle or
// end: the "/" becomes ":" wherever it stands, and a NUL drops the item.
TEST(Listing, SlashesAndNulsFoundAtAnyPlaceOfAName) {
    // Lengths from 1 to 20 with three places each would catch a search that works in blocks and
    // misses a block's edge or its tail. At length 1 the three places coincide, and the name is a
    // lone "/".
    for (std::size_t length = 1; length <= 20; ++length)
        for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string name(length, 'n'), expected = name;
            name[at] = '/';
            expected[at] = ':';
            std::string withNul(length, 'n');
            // The doubled backslash puts the six characters of a JSON escape into the body. They
            // decode to one NUL, so this name has the same length as the one with the slash.
            std::string nulEscaped = withNul.substr(0, at) + "\\u0000" + withNul.substr(at + 1);
            auto account = NSDictionary::create();
            auto listing = bl::parseListing(bl::kBox,
                                            R"({"entries":[{"type":"file","name":")" + name +
                                                R"("},{"type":"file","name":")" + nulEscaped + R"("}]})",
                                            account.get(), "/");
            EXPECT_EQ(show(listing), (std::vector<std::string>{expected + "|f|0|0|false"}))
                << length << " bytes, odd one at " << at;
        }
}

// A number out of the parser's range costs that value, not the folder:
// integers past 64 bits stop at the limit, reals past a double read as 0,
// and digits inside texts stay as they are.
TEST(Listing, NumbersOutOfRangeKeepTheirItems) {
    auto account = NSDictionary::create();
    // The 30-digit size stops at 9223372036854775807, and the oversized id stops there too before
    // it is kept as text. 1e400 is beyond a double and reads as 0. The escaped quote ahead of the
    // digits in "sha1" checks that they are still seen as part of a text and not as a number to
    // cut down.
    auto listing = bl::parseListing(bl::kBox, R"({"entries":[
        {"type":"file","name":"huge","size":123456789012345678901234567890,"id":99999999999999999999999},
        {"type":"file","name":"real","size":1e400,"id":"7"},
        {"type":"file","name":"below","size":-99999999999999999999,"sha1":"\"123456789012345678901234567890"}
    ]})",
                                    account.get(), "/");
    EXPECT_EQ(show(listing),
              (std::vector<std::string>{"below|f|0|-9223372036854775808|\"123456789012345678901234567890",
                                        "huge|f|0|9223372036854775807|false", "real|f|0|0|false"}));
    EXPECT_EQ(fhOf(account, "/huge"), "9223372036854775807");
    EXPECT_EQ(fhOf(account, "/real"), "7");
    // Still not JSON: a number with a leading zero is not mended into one.
    EXPECT_EQ(bl::parseListing(bl::kBox, R"({"entries":[{"type":"file","name":"z","size":0123456789012345678901}]})",
                               account.get(), "/")
                  ->count(),
              0u);
}

TEST(Listing, OrderFoldersFirstNumbersByValueCaseIgnored) {
    // A null account is accepted here, because Dropbox items are addressed by path and there are
    // no ids to record. The names come from the paths, without the leading slash.
    auto listing = bl::parseListing(bl::kDropbox, R"({"contents":[
        {"path":"/file10"}, {"path":"/File2"}, {"path":"/b","is_dir":true}, {"path":"/file1"},
        {"path":"/A","is_dir":true}, {"path":"/Zeta"}, {"path":"/alpha"}, {"path":"/c10","is_dir":true},
        {"path":"/c9","is_dir":true}
    ]})",
                                    nullptr, "/");
    std::vector<std::string> names;
    for (const auto& r : listing->items()) names.push_back(r.as<NSArray>()->objectAtIndex(0).str());
    // Plain byte order would put "File2" and "Zeta" before "alpha", and "file10" before a
    // lower-case "file2". Here case is ignored and 1, 2, 10 count as numbers, after the folders
    // have been set apart.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c9", "c10", "alpha", "file1", "File2", "file10", "Zeta"}));
}

TEST(NameOrder, CollatesEveryScript) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"file2", "file10", -1}, {"FILE2", "file10", -1}, {"abc", "ABD", -1}, {"résumé", "resume", 1},
        {"Äpfel", "Birnen", -1}, {"Ωmega", "Alpha", 1},   {"a", "a", 0},
    };
    // Each pair is compared both ways, since sorting needs the two answers to be opposite. The
    // result must be exactly -1, 0 or 1, as it is checked for equality and not just for its sign.
    for (const auto& c : cases) {
        EXPECT_EQ(bl::localizedStandardCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(bl::localizedStandardCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    // Swedish puts Ä after Z; the device's language decides.
    foundation::setPreferredLanguage("sv");
    // The same pair gives 1 here and -1 after the next change of language, so a collator kept
    // between calls must follow the setting.
    EXPECT_EQ(bl::localizedStandardCompare("Äpple", "Zebra"), 1);
    foundation::setPreferredLanguage("de");
    EXPECT_EQ(bl::localizedStandardCompare("Äpple", "Zebra"), -1);
    // Without this the ordering below, and tests that run later in the process, would still be
    // under German.
    foundation::setPreferredLanguage("");
    std::vector<std::string_view> names = {"b", "file10", "B", "file2", "a"};
    // The result holds positions in the input, not names. "B" comes out before "b" although "b"
    // was given first, so names that differ only in case do not simply keep their input order.
    auto order = bl::orderNames(names);
    std::vector<std::string_view> sorted;
    for (auto i : order) sorted.push_back(names[i]);
    EXPECT_EQ(sorted, (std::vector<std::string_view>{"a", "B", "b", "file2", "file10"}));
}

TEST(Identifiers, IdsPathsAndTheRootsOwn) {
    auto account = NSDictionary::create();
    // Without a name the folder itself is asked for, with one the item inside it. Dropbox answers
    // with the path, each component percent-encoded and the slashes kept: "#" becomes %23, "?"
    // becomes %3F, "%" becomes %25, and "é" becomes its two UTF-8 bytes, %C3%A9.
    struct Case {
        int service;
        const char* folder;
        std::optional<std::string_view> name;
        std::optional<std::string> expected;
    } cases[] = {
        {bl::kDropbox, "/", std::nullopt, "/"},
        {bl::kDropbox, "/My Files", std::string_view("a#b?c%d é.txt"), "/My%20Files/a%23b%3Fc%25d%20%C3%A9.txt"},
        {bl::kDropbox, "/Unlisted/Deep", std::nullopt, "/Unlisted/Deep"},
        {bl::kBox, "/", std::nullopt, "0"},
        {bl::kBox, "/", std::string_view("Docs"), "12"},
        {bl::kGoogleDrive, "/", std::nullopt, "root"},
        {bl::kSkyDrive, "/", std::nullopt, "me/skydrive"},
        {bl::kSkyDrive, "/", std::string_view("Docs"), "12"},
        // Only the root has an id that no listing gave.
        {bl::kBox, "/Docs", std::string_view("unknown"), std::nullopt},
        {bl::kGoogleDrive, "/", std::string_view("unknown"), std::nullopt},
        {bl::kSkyDrive, "/Docs/Deeper", std::nullopt, std::nullopt},
    };
    // "/Docs" is the only path with an id, so the id-based services can answer for it and for
    // their own root, and must give nothing for the rest.
    account->setObjectForKey(Value(NSDictionary::create({{"/Docs", "12"}})), "fh");
    for (const auto& c : cases)
        EXPECT_EQ(bl::identifierForFilename(c.service, account.get(), c.folder, c.name), c.expected)
            << c.service << " " << c.folder;
    // No listing address for a folder without an id.
    EXPECT_EQ(bl::listingAddress(bl::kBox, account.get(), "/Docs/Deeper"), std::nullopt);
    EXPECT_NE(bl::listingAddress(bl::kBox, account.get(), "/Docs")->find("/2.0/folders/12/items"), std::string::npos);
    // Without any "fh" map, or with one of another type.
    account->setObjectForKey(Value("junk"), "fh");
    EXPECT_EQ(bl::identifierForFilename(bl::kGoogleDrive, account.get(), "/", std::string_view("Docs")), std::nullopt);
    // The root's id comes from the service itself, so it stays available when the map is of no
    // use.
    EXPECT_EQ(bl::identifierForFilename(bl::kGoogleDrive, account.get(), "/", std::nullopt), "root");
}

TEST(Identifiers, AFolderIsLookedForFromItsDeepestKnownAncestor) {
    auto account = NSDictionary::create();
    // "/a/b" is left out on purpose. For "/a/b/x/y" the search passes "/a/b/x" and "/a/b", which
    // have no id, and stops at "/a", so the next component to look for is "b". With nothing known,
    // as for "/z/a", it ends at the root.
    account->setObjectForKey(Value(NSDictionary::create({{"/a", "1"}, {"/a/b/c", "3"}})), "fh");
    struct Case {
        const char* folder;
        const char* ancestor;
        const char* next;
    } cases[] = {
        {"/a/b/c/d", "/a/b/c", "d"}, {"/a/b/x/y", "/a", "b"}, {"/a/b", "/a", "b"}, {"/z/a", "/", "z"}, {"/z", "/", "z"},
    };
    for (const auto& c : cases) {
        const std::string ancestor = bl::knownAncestor(bl::kBox, account.get(), c.folder);
        EXPECT_EQ(ancestor, c.ancestor) << c.folder;
        // The step is one component only, so a caller can list the ancestor, learn the id of that
        // component and go on from there.
        EXPECT_EQ(bl::nextComponent(ancestor, c.folder), c.next) << c.folder;
    }
    // "/a" is a prefix of "/ab/c" as text but not as a path, so the match has to end at a slash.
    // The check after it asks for a folder above the given ancestor, which gives an empty text as
    // well.
    EXPECT_EQ(bl::nextComponent("/a", "/ab/c"), "");
    EXPECT_EQ(bl::nextComponent("/a/b", "/a"), "");
}

TEST(StoredListing, StaleRevisionsRemovedUnchangedKept) {
    // Only a file found in both listings with a different revision is stale. In the Dropbox case
    // "a" goes from 1 to 2, "b" is unchanged, and "gone" and "new" each have no counterpart. For
    // Box a revision appearing where there was none counts as a change. Two SkyDrive files without
    // revisions are equal, and a folder that turned into a file has no old revision to differ
    // from.
    struct Case {
        int service;
        const char* oldReply;
        const char* newReply;
        std::vector<std::string> stale;
    } cases[] = {
        {bl::kDropbox,
         R"({"contents":[{"path":"/a","rev":"1"},{"path":"/b","rev":"1"},{"path":"/gone","rev":"1"}]})",
         R"({"contents":[{"path":"/a","rev":"2"},{"path":"/b","rev":"1"},{"path":"/new","rev":"1"}]})",
         {"a"}},
        {bl::kBox,
         R"({"entries":[{"type":"file","id":"1","name":"a","sha1":"x"},{"type":"file","id":"2","name":"b"}]})",
         R"({"entries":[{"type":"file","id":"1","name":"a","sha1":"x"},{"type":"file","id":"2","name":"b","sha1":"y"}]})",
         {"b"}},
        {bl::kSkyDrive, R"({"data":[{"id":"1","name":"a"}]})", R"({"data":[{"id":"1","name":"a"}]})", {}},
        {bl::kGoogleDrive,
         R"({"items":[{"id":"1","title":"d","mimeType":"application/vnd.google-apps.folder"}]})",
         R"({"items":[{"id":"1","title":"d","etag":"e"}]})",
         {}},
    };
    for (const auto& c : cases) {
        auto account = NSDictionary::create();
        auto first = bl::parseListing(c.service, c.oldReply, account.get(), "/");
        // Nothing is stored yet, so there is nothing to compare with and nothing can be stale.
        // This call provides the old side for the second one.
        EXPECT_TRUE(bl::storeListing(c.service, account.get(), "/", first, std::nullopt).empty());
        auto second = bl::parseListing(c.service, c.newReply, account.get(), "/");
        EXPECT_EQ(bl::storeListing(c.service, account.get(), "/", second, std::nullopt), c.stale) << c.oldReply;
        // The pointers are compared: the account keeps the very listing it was given, and the
        // newer one has replaced the first.
        EXPECT_EQ(bl::storedListing(account.get(), "/").get(), second.get());
    }
}

TEST(StoredListing, DropboxHashAndNotModified) {
    auto account = NSDictionary::create();
    EXPECT_EQ(bl::notModifiedRows(account.get(), "/", 0), std::nullopt);  // a fresh screen stays empty
    // The four calls in this test fit one rule: rows come back only when the number passed in
    // differs from the number of stored records, with nothing stored counting as 0. So 0 against 0
    // gives nothing, 2 against 0 an empty listing, 2 against 2 nothing, and 0 against 2 both rows.
    auto rows = bl::notModifiedRows(account.get(), "/", 2);
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)->count(), 0u);

    bl::BLListingReader reader(bl::kDropbox, account, "/");
    reader.addPage(R"({"hash":"a&b=c","contents":[{"path":"/x"},{"path":"/y","is_dir":true}]})");
    bl::storeListing(bl::kDropbox, account.get(), "/", reader.finish(), reader.hash());
    // The stored hash goes into the next request. Its "&" and "=" must be encoded as %26 and %3D,
    // or they would split the query into other parameters.
    EXPECT_EQ(bl::listingAddress(bl::kDropbox, account.get(), "/"),
              "https://api.dropbox.com/1/metadata/dropbox/?hash=a%26b%3Dc");
    EXPECT_EQ(bl::notModifiedRows(account.get(), "/", 2), std::nullopt);
    rows = bl::notModifiedRows(account.get(), "/", 0);
    ASSERT_TRUE(rows);
    EXPECT_EQ(show(*rows), (std::vector<std::string>{"y|F|0|0", "x|f|0|0|false"}));
    // Services without a folder hash never store one.
    bl::storeListing(bl::kBox, account.get(), "/b", NSArray::create(), std::string("h"));
    // The "hash" map exists because the Dropbox listing stored above put an entry in it. Without
    // that earlier step there would be no dictionary to ask.
    EXPECT_FALSE(account->objectForKey("hash").as<NSDictionary>()->contains("/b"));
}

TEST(Paging, LargeFoldersAreFollowedToTheirEnd) {
    {
        auto account = NSDictionary::create();
        bl::BLListingReader r(bl::kBox, account, "/");
        // Two of three entries have arrived, so the next page starts at offset 2. After the second
        // page the count reaches total_count and no further address is given.
        auto next = r.addPage(R"({"total_count":3,"entries":[{"type":"file","name":"a"},{"type":"file","name":"b"}]})");
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, r.firstAddress() + "&offset=2&limit=1000");
        EXPECT_FALSE(r.addPage(R"({"total_count":3,"entries":[{"type":"file","name":"c"}]})"));
        EXPECT_EQ(r.finish()->count(), 3u);
    }
    {
        auto account = NSDictionary::create();
        bl::BLListingReader r(bl::kGoogleDrive, account, "/");
        // The token is opaque text and is encoded before it joins the address: the space becomes
        // %20, the slash %2F and the plus %2B.
        auto next = r.addPage(R"({"nextPageToken":"t 1/+","items":[{"title":"a"}]})");
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, r.firstAddress() + "&pageToken=t%201%2F%2B");
        EXPECT_FALSE(r.addPage(R"({"items":[{"title":"b"}]})"));
        EXPECT_EQ(r.finish()->count(), 2u);
    }
    {
        auto account = NSDictionary::create();
        bl::BLListingReader r(bl::kSkyDrive, account, "/");
        auto next = r.addPage(
            R"({"data":[{"name":"a"}],"paging":{"next":"https://apis.live.net/v5.0/me/skydrive/files?offset=1"}})");
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, "https://apis.live.net/v5.0/me/skydrive/files?offset=1");
        // The token is never sent to another host, and no page is asked for twice.
        EXPECT_FALSE(r.addPage(R"({"data":[{"name":"b"}],"paging":{"next":"https://evil.example/steal"}})"));
        bl::BLListingReader again(bl::kSkyDrive, account, "/");
        // The reply names the address the reader began with. Following it would fetch the same
        // page for ever, so the reading ends here.
        EXPECT_FALSE(again.addPage(R"({"data":[{"name":"a"}],"paging":{"next":")" + again.firstAddress() + "\"}}"));
        EXPECT_FALSE(
            again.addPage(R"({"data":[{"name":"a"}],"paging":{"next":"https://apis.live.net.evil.example/x"}})"));
        // A next address without scheme and host is not completed from the current one; it ends
        // the paging.
        EXPECT_FALSE(again.addPage(R"({"data":[],"paging":{"next":"/v5.0/more"}})"));
    }
}

// Files of one name in one folder, as Box, Google Drive and SkyDrive allow:
// each record that its name does not tell apart carries its own id.
struct SharedNameReply {
    int service;
    const char* body;
    std::vector<std::string> records;  // show() of each, then "#" and the id at position 5
};

// In the Box reply ids 1 and 3 share "R.pdf", and the file "solo" shares its name with a folder,
// so all three files carry their ids while the folder record keeps its three elements. "r.pdf"
// differs in case and needs none. The id sits at position 5, so a record without a download
// address gets false at position 4 to hold the place.
const SharedNameReply kSharedNames[] = {
    {bl::kBox,
     R"({"entries":[{"type":"file","id":"1","name":"R.pdf","sha1":"a"},{"type":"file","id":"2","name":"solo"},
                    {"type":"file","id":"3","name":"R.pdf","sha1":"b"},{"type":"folder","id":"4","name":"solo"},
                    {"type":"file","id":"5","name":"r.pdf"}]})",
     {"solo|F|0|0", "R.pdf|f|0|0|a|false#1", "R.pdf|f|0|0|b|false#3", "r.pdf|f|0|0|false", "solo|f|0|0|false|false#2"}},
    {bl::kGoogleDrive,
     R"({"items":[{"id":"d1","title":"R.pdf","etag":"e1","downloadUrl":"https://dl.example/1"},
                  {"id":"d2","title":"R.pdf","etag":"e2"},{"id":"d3","title":"other","downloadUrl":"https://dl.example/3"}]})",
     {"other|f|0|0|false|https://dl.example/3", "R.pdf|f|0|0|e1|https://dl.example/1#d1", "R.pdf|f|0|0|e2|false#d2"}},
    {bl::kSkyDrive,
     R"({"data":[{"id":"s1","name":"R.pdf"},{"id":"s2","name":"R.pdf"},{"id":"s3","name":"x"}]})",
     {"R.pdf|f|0|0|false|false#s1", "R.pdf|f|0|0|false|false#s2", "x|f|0|0|false"}},
};

std::string showWithID(const Value& rec) {
    auto* a = rec.as<NSArray>();
    // For a record of five or more elements show() has already written the bar before position 4,
    // so only the word is added below: "R.pdf|f|0|0|a|" becomes "R.pdf|f|0|0|a|false".
    std::string s = show(rec);
    // show() writes only text at position 4
    if (a && a->count() >= 5 && !a->objectAtIndex(4).isString()) s += a->objectAtIndex(4).toBool() ? "true" : "false";
    if (a && a->count() >= 6) s += "#" + a->objectAtIndex(5).str();
    // Marks a record longer than the six known positions, so that an unexpected extra element
    // fails the comparison.
    if (a && a->count() > 6) s += "|?";
    return s;
}

// Goes through count() and objectAtIndex(), so the same code can read a parsed listing, a reader's
// records and an array read back from bytes.
std::vector<std::string> showWithID(const NSArray& listing) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < listing.count(); ++i) out.push_back(showWithID(listing.objectAtIndex(i)));
    return out;
}

TEST(Listing, FilesOfOneNameCarryTheirOwnIdsOthersKeepTheirForm) {
    for (const auto& c : kSharedNames) {
        SCOPED_TRACE(bl::service[c.service].name);
        auto account = NSDictionary::create();
        // Kept compact, as a listing is stored.
        auto listing = bl::parseListing(c.service, c.body, account.get(), "/");
        EXPECT_EQ(showWithID(*listing), c.records);
        // Made one by one, and written to a file and read back.
        bl::BLListingReader reader(c.service, account, "/");
        reader.addPage(std::string_view(c.body));
        EXPECT_EQ(showWithID(*reader.takeListing().records()), c.records);
        // The round trip has to keep false as a boolean, since it fills the places of a missing
        // revision and address. If it came back as a number or a text, the records would no longer
        // match.
        auto bytes = foundation::writeBinaryPropertyList(Value(listing));
        ASSERT_TRUE(bytes.ok());
        auto back = foundation::readPropertyList(*bytes);
        ASSERT_TRUE(back.ok());
        ASSERT_NE(back->as<NSArray>(), nullptr);
        EXPECT_EQ(showWithID(*back->as<NSArray>()), c.records);
    }
}

TEST(Listing, TheRevisionOfAFileOfASharedNameIsItsOwn) {
    auto account = NSDictionary::create();
    auto listing = bl::parseListing(bl::kBox, kSharedNames[0].body, account.get(), "/");
    EXPECT_EQ(bl::fileRevision(*listing, "R.pdf", "1"), Value("a"));
    EXPECT_EQ(bl::fileRevision(*listing, "R.pdf", "3"), Value("b"));
    // An id that no record carries gives nil, even though two files have the name; neither of them
    // is taken instead.
    EXPECT_TRUE(bl::fileRevision(*listing, "R.pdf", "9").isNil());
    EXPECT_TRUE(bl::fileRevision(*listing, "R.pdf").isNil());  // no record of that name goes without its id
    // False means that the file was found but has no revision, while nil means that no record
    // matched. Callers have to keep the two apart.
    EXPECT_EQ(bl::fileRevision(*listing, "r.pdf"), Value(false));
}

TEST(StoredListing, AFileOfASharedNameIsStaleByItsOwnId) {
    const char* two = R"({"entries":[{"type":"file","id":"1","name":"R","sha1":"a"},
                                     {"type":"file","id":"2","name":"R","sha1":"b"}]})";
    // Stale files are reported in two ways: by name alone through the return value, and by name
    // and id through the last argument for files that share a name. In the first case only id 2
    // goes from "b" to "c", so the plain list stays empty and the other list holds "R" with "2".
    struct Case {
        const char* oldReply;
        const char* newReply;
        std::vector<std::string> stale;
        std::vector<bl::NamedID> staleWithIDs;
    } cases[] = {
        // Only the revised one of the two.
        {two,
         R"({"entries":[{"type":"file","id":"1","name":"R","sha1":"a"},{"type":"file","id":"2","name":"R","sha1":"c"}]})",
         {},
         {{"R", "2"}}},
        {two, two, {}, {}},
        // Alone again under its name, whose cache file may hold the other's copy.
        {two, R"({"entries":[{"type":"file","id":"2","name":"R","sha1":"b"}]})", {"R"}, {}},
        // A file alone under its name that gets a namesake keeps its copy.
        {R"({"entries":[{"type":"file","id":"1","name":"R","sha1":"a"}]})", two, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newReply);
        auto account = NSDictionary::create();
        auto first = bl::parseListing(bl::kBox, c.oldReply, account.get(), "/");
        bl::storeListing(bl::kBox, account.get(), "/", first, std::nullopt);
        auto second = bl::parseListing(bl::kBox, c.newReply, account.get(), "/");
        std::vector<bl::NamedID> withIDs;
        EXPECT_EQ(bl::storeListing(bl::kBox, account.get(), "/", second, std::nullopt, &withIDs), c.stale);
        EXPECT_EQ(withIDs, c.staleWithIDs);
    }
}

// Runs its tests under Los Angeles time, so that a date read as local differs from the same date
// read as UTC wherever the tests run.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        // The text is copied at once because the pointer from getenv() may not outlive the
        // setenv() below. An empty optional records that the variable was not set, so that it is
        // removed again afterwards and not left behind as an empty one.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "America/Los_Angeles", 1);
        // The C library keeps its own copy of the zone, and this call makes it read the variable
        // again. The same is needed after the old value is put back.
        tzset();
    }
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(LocalZone, DatesApplyWrittenZonesAndReadOthersAsLocal) {
    // This format names no zone, so one may follow the seconds or be missing. The other ends in
    // %z, and there a text without a zone is refused.
    const char* iso = "%Y-%m-%dT%H:%M:%S";
    const char* rfc = "%a, %d %b %Y %H:%M:%S %z";
    struct Case {
        const char* text;
        const char* format;
        std::optional<double> expected;
    } cases[] = {
        {"2013-02-05T10:12:46Z", iso, 1360059166},
        {"2013-02-05T10:12:46.789Z", iso, 1360059166},
        {"2013-02-05T10:12:46+0000", iso, 1360059166},
        {"2013-02-05T10:12:46-08:00", iso, 1360087966},
        {"2013-02-05T10:12:46+05:30", iso, 1360039366},
        {"2013-02-05T10:12:46+0530", iso, 1360039366},
        {"2013-02-05T10:12:46+1500", iso, 1360087966},  // no such zone: local
        {"2013-02-05T10:12:46", iso, 1360087966},       // local: Los Angeles, winter, UTC-8
        {"2013-07-05T10:12:46", iso, 1373044366},       // local, summer time, UTC-7
        {"2013-02-05T10:12:46 trailing", iso, 1360087966},
        {"Tue, 05 Feb 2013 10:12:46 +0000", rfc, 1360059166},
        {"tue, 5 FEB 2013 10:12:46 -0130", rfc, 1360064566},
        {"Tue, 05 Feb 2013 10:12:46 -0130", rfc, 1360064566},
        {"Tue, 05 Feb 2013 10:12:46 Z", rfc, 1360059166},
        {"Tux, 05 Feb 2013 10:12:46 +0000", rfc, std::nullopt},
        {"Tue, 05 Fex 2013 10:12:46 +0000", rfc, std::nullopt},
        {"Tue, 05 Feb 2013 10:12:46", rfc, std::nullopt},
        {"2013-13-05T10:12:46Z", iso, std::nullopt},
        {"2013-02-05 10:12:46", iso, std::nullopt},
        {"2013-02-0xT10:12:46Z", iso, std::nullopt},
        {"Tue, 05 Feb 2O13 10:12:46 +0000", rfc, std::nullopt},
        {"", iso, std::nullopt},
        {"yesterday", rfc, std::nullopt},
    };
    // With a Z, 10:12:46 on 5 February is 1360059166. An offset of +05:30 takes 19800 seconds off,
    // giving 1360039366, and -0130 adds 5400, giving 1360064566. Read as local winter time it
    // gains 28800, giving 1360087966, and that is also the result when the zone is impossible or
    // other text follows. Fractions of a second are dropped.
    for (const auto& c : cases) EXPECT_EQ(bl::parseDateText(c.text, c.format), c.expected) << c.text;
}

}  // namespace
