// Downloads into the cache: one per path, the bytes exactly as served and
// only under the file's name once complete, the two notifications, refused
// answers, the user's cancel, resuming after a dropped connection only into
// the same version, partial bytes apart from listed names, the listed size,
// checksums, and many downloads with faults at once.
#include "download_fixture.h"

#include <cctype>
#include <chrono>

#include "cloud/cloud_entry.h"
#include "objc/runtime.h"

namespace downloadtest {
namespace {

using Kind = bl::BLDownloadChecksum::Kind;

// The download path is the key: while one download holds it, create() for the same path hands back
// nothing and starts nothing. The registry entry goes at the end of the download, and the path can
// then be taken again.
TEST_F(DownloadTest, OneDownloadPerPath) {
    auto first = start("big.bin");
    ASSERT_TRUE(first);
    EXPECT_EQ(bl::registeredDownload(cachePath("big.bin")), first.get());

    Ref<objc::Object> error;
    // The second request asks for hello.txt, so it is the path, not the address, that makes it a
    // duplicate. The error stays empty as well, so a caller has to test the returned reference;
    // the error alone would not tell that no download was started.
    EXPECT_FALSE(BLCloudDownload::create(request("/hello.txt"), cachePath("big.bin"), &error));
    EXPECT_FALSE(error);
    ASSERT_EQ(bl::runningDownloads().size(), 1u);
    EXPECT_EQ(bl::runningDownloads()[0], first);

    // The registry alone keeps it running.
    BLCloudDownload* running = first.get();
    // From here `running` serves as an address to compare with the one recorded in the
    // notification. The object may be gone once the registry lets go of it, so it must not be
    // dereferenced after settle().
    first.reset();
    settle();
    EXPECT_TRUE(bl::runningDownloads().empty());
    ASSERT_EQ(seenNamed(bl::BLCloudDownloadDidFinishNotification).size(), 1u);
    EXPECT_EQ(seen.back().download, running);
    EXPECT_TRUE(seen.back().didSucceed);
    EXPECT_TRUE(sameBytes(contents(cachePath("big.bin")), big()));

    // Once it has ended the path is free again.
    auto again = start("big.bin");
    // The finished file of the first download still lies at the path. It does not stop a second
    // one, which ends in success over it.
    ASSERT_TRUE(again);
    settle();
    EXPECT_TRUE(again->didSucceed());
}

// Follows one undisturbed download from creation to its end, reading the notifications in the
// order record() stored them. The bytes gather at the partial path, and the final name appears
// between the last change notification and the finish notification.
TEST_F(DownloadTest, WritesTheBytesUnderItsNameOnlyWhenComplete) {
    auto d = start("big.bin");
    ASSERT_TRUE(d);
    d->setFullPath("/");
    d->setFileName("big.bin");
    // The try that creation starts is already counted, before the run loop has turned once.
    EXPECT_EQ(d->tries(), 1);
    settle();

    const std::string expected = big();
    EXPECT_TRUE(sameBytes(contents(cachePath("big.bin")), expected));
    EXPECT_FALSE(exists(partialOf("big.bin")));
    EXPECT_TRUE(d->didSucceed());
    EXPECT_FALSE(d->shouldRetry());
    EXPECT_EQ(d->receivedLength(), expected.size());
    EXPECT_EQ(d->expectedLength(), expected.size());
    // The handle is given up by the end of the download. While the transfer runs there is one,
    // which the next test asks for by message.
    EXPECT_FALSE(d->file());
    EXPECT_EQ(alertCount(), 0u);

    // Several blocks, each announced after it was written, the file under
    // its own name only from the end on; then one end, still registered.
    ASSERT_GE(seen.size(), 3u);
    // Starting from 0 with a strict comparison means that each change notification must add at
    // least one byte; an empty or repeated block would fail here.
    unsigned long before = 0;
    // The last record is the finish notification, so the loop stops one short of it. Writing `i +
    // 1 < size` rather than `i < size - 1` also avoids wrapping around on an empty vector.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].name, bl::BLCloudDownloadDidChangeNotification);
        EXPECT_EQ(seen[i].download, d.get());
        EXPECT_GT(seen[i].received, before);
        // The fraction is the received length over the announced one: with 1572864 of the 3145851
        // bytes of big.bin it is about 0.5. record() takes both values inside the same
        // notification, so they belong together.
        EXPECT_FLOAT_EQ(seen[i].fraction, static_cast<float>(seen[i].received) / static_cast<float>(expected.size()));
        EXPECT_FALSE(seen[i].finalFileExists);
        EXPECT_TRUE(seen[i].registered);
        before = seen[i].received;
    }
    // The last block is announced like those before it, at full length, and the end follows as a
    // notification of its own. An observer that sees a fraction of 1 can therefore not yet count
    // on the file being under its name.
    EXPECT_EQ(before, expected.size());
    EXPECT_EQ(seen.back().name, bl::BLCloudDownloadDidFinishNotification);
    EXPECT_TRUE(seen.back().didSucceed);
    EXPECT_TRUE(seen.back().registered);
    EXPECT_TRUE(seen.back().finalFileExists);
    EXPECT_FLOAT_EQ(seen.back().fraction, 1.0f);
    EXPECT_TRUE(bl::runningDownloads().empty());
}

// Pins down the message interface, which callers use without the C++ type: the connection
// callbacks are answered by the class object, and the fields of an instance are read and set by
// selector.
TEST_F(DownloadTest, TheClassIsTheDelegateAndTheFieldsAnswerByMessage) {
    // The class object itself is asked, not an instance, because it is the class that acts as the
    // delegate. The callbacks must therefore learn from their arguments which download is meant.
    auto* cls = static_cast<objc::Object*>(objc::objc_getClass("BLCloudDownload"));
    ASSERT_NE(cls, nullptr);
    for (const char* sel : {"connection:didReceiveResponse:", "connection:didReceiveData:",
                            "connectionDidFinishLoading:", "connection:didFailWithError:"})
        EXPECT_TRUE(objc::respondsTo(Value(cls), sel)) << sel;

    // Made the platform's way: allocated by class, then initialised.
    Ref<objc::Object> error;
    // The initialiser starts the transfer just as create() does; no further message is needed
    // before settle(). The error goes in as the address of a reference, which stays empty on
    // success.
    Value made = objc::send(objc::class_createInstance(objc::objc_getClass("BLCloudDownload")),
                            "initWithRequest:downloadPath:error:", Value(request("/hello.txt")),
                            Value(cachePath("hello.txt")), Value(&error));
    auto* d = made.as<BLCloudDownload>();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(error);
    objc::send(made, "setFileName:", Value("hello.txt"));
    objc::send(made, "setFullPath:", Value("/"));
    EXPECT_EQ(objc::send(made, "downloadPath").str(), cachePath("hello.txt"));
    EXPECT_EQ(objc::send(made, "fileName").str(), "hello.txt");
    EXPECT_EQ(objc::send(made, "fullPath").str(), "/");
    // This has to be asked before settle(), since the handle is there while the download runs and
    // is dropped when it ends.
    EXPECT_TRUE(objc::send(made, "file").as<finder::LFFileHandle>());
    settle();
    EXPECT_TRUE(objc::send(made, "didSucceed").toBool());
    // "hello\n" is 6 bytes, counted with its line feed.
    EXPECT_EQ(objc::send(made, "receivedLength").toUInt(), 6u);
    EXPECT_EQ(objc::send(made, "expectedLength").toUInt(), 6u);
    EXPECT_EQ(contents(cachePath("hello.txt")), "hello\n");
}

// Both ways of cancelling must have the same outcome: one finish notification without success, no
// alert, and neither a final nor a partial file. In that a cancel differs from a lost connection,
// which keeps its bytes for a resume.
TEST_F(DownloadTest, CancelLeavesNoFileAndShowsNoAlert) {
    struct Case {
        const char* how;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*cancel)(BLCloudDownload&);
    };
    const Case cases[] = {
        {"cancelByUser", [](BLCloudDownload& d) { d.cancelByUser(); }},
        // As a list does it by message: stop the transfer, then the failure
        // callback with no error.
        {"messages",
         [](BLCloudDownload& d) {
             objc::send(&d, "cancel");
             // The download is passed as the connection argument, which is how the class finds the
             // instance. The empty error marks the end as a cancel, so no alert is shown.
             objc::sendClass("BLCloudDownload", "connection:didFailWithError:", Value(&d), Value());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        seen.clear();
        // Slows the emulator so that the 3 MB are still on their way when the cancel comes.
        // Unthrottled, the file could be complete by then and the case would test nothing.
        // TearDown() lifts the limit.
        emu_->setThrottle(2 * 1024 * 1024);
        auto d = start("big.bin");
        ASSERT_TRUE(d);
        // Waits for the first block, so that there are bytes on disk for the cancel to remove.
        ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !seen.empty(); }, 30));
        c.cancel(*d);
        // Lets callbacks that are still queued run out. One that ended the download a second time
        // would show up in the count of finish notifications below.
        settle();
        EXPECT_FALSE(exists(cachePath("big.bin")));
        EXPECT_FALSE(exists(partialOf("big.bin")));
        EXPECT_EQ(alertCount(), 0u);
        EXPECT_TRUE(bl::runningDownloads().empty());
        ASSERT_EQ(seenNamed(bl::BLCloudDownloadDidFinishNotification).size(), 1u);
        EXPECT_EQ(seen.back().name, bl::BLCloudDownloadDidFinishNotification);
        EXPECT_FALSE(seen.back().didSucceed);
        // The finish notification goes out before the registry entry is removed, so an observer
        // can still look the download up by its path.
        EXPECT_TRUE(seen.back().registered);
    }
}

// An error status ends the download at once, with no block announced and no alert. Bytes left by
// an earlier download are dropped too, even though their validator was good. shouldRetry() is set
// for an unauthorized answer and stays false for the other two.
TEST_F(DownloadTest, RefusedAnswersWriteNothing) {
    struct Case {
        cloudemu::Fault fault;
        bool shouldRetry;
        bool partialBefore;  // an earlier download left bytes to resume
    };
    const Case cases[] = {
        {cloudemu::Fault::Unauthorized, true, false}, {cloudemu::Fault::NotFound, false, false},
        {cloudemu::Fault::ServerError, false, false}, {cloudemu::Fault::NotFound, false, true},
        {cloudemu::Fault::Unauthorized, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.fault) << (c.partialBefore ? " resuming" : ""));
        seen.clear();
        // The tag is the file's current one, so these bytes would be fit for a resume and the
        // refusal is what removes them. tagOf() requests the same address, so it must run before
        // the fault is set; afterwards it would use up the single faulty answer itself.
        if (c.partialBefore) leavePartial("big.bin", big().substr(0, 1000), tagOf("/big.bin"));
        emu_->injectFault("/1/files/dropbox/big.bin", c.fault, 1);
        auto d = start("big.bin");
        ASSERT_TRUE(d);
        settle();
        EXPECT_FALSE(exists(cachePath("big.bin")));
        EXPECT_FALSE(exists(partialOf("big.bin")));
        EXPECT_EQ(alertCount(), 0u);
        EXPECT_FALSE(d->didSucceed());
        EXPECT_EQ(d->shouldRetry(), c.shouldRetry);
        // shouldRetry() is a hint for the caller. The download does not act on it: after a refused
        // answer the count of tries stays at 1.
        EXPECT_EQ(d->tries(), 1);
        EXPECT_TRUE(bl::runningDownloads().empty());
        ASSERT_EQ(seen.size(), 1u);  // no block, one end
        EXPECT_EQ(seen[0].name, bl::BLCloudDownloadDidFinishNotification);
    }
}

// A chunked answer carries no length, so there is nothing to divide by. The download still
// completes and still announces its blocks, but expectedLength() and the fraction stay at 0.
TEST_F(DownloadTest, WithoutAnnouncedLengthTheFractionStaysZero) {
    emu_->setChunkedContent(true);
    // Also when the listing gave the size: the answer alone sets the length.
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        seen.clear();
        // Takes away the file of the round before, so that the comparison below sees what this
        // round wrote.
        std::filesystem::remove(real(cachePath("big.bin")));
        BLCloudDownload::Options options;
        if (listed) options.listedSize = kBigSize;
        auto d = start("big.bin", options);
        ASSERT_TRUE(d);
        settle();
        EXPECT_TRUE(sameBytes(contents(cachePath("big.bin")), big()));
        EXPECT_TRUE(d->didSucceed());
        EXPECT_EQ(d->expectedLength(), 0u);
        auto changes = seenNamed(bl::BLCloudDownloadDidChangeNotification);
        ASSERT_GE(changes.size(), 2u);
        // Exactly 0 is expected: a division by the expected length of 0 would have given infinity
        // here.
        for (auto& s : changes) EXPECT_EQ(s.fraction, 0.0f);
    }
}

// The same object connects again after a drop and asks for the remaining bytes by range, so
// callers see one download with one end.
TEST_F(DownloadTest, ADroppedConnectionResumesWhereItStopped) {
    emu_->injectFault("/1/files/dropbox/big.bin", cloudemu::Fault::DropMidway, 1);
    auto d = start("big.bin");
    ASSERT_TRUE(d);
    settle();
    EXPECT_TRUE(sameBytes(contents(cachePath("big.bin")), big()));
    EXPECT_FALSE(exists(partialOf("big.bin")));
    EXPECT_TRUE(d->didSucceed());
    EXPECT_EQ(d->tries(), 2);
    EXPECT_EQ(alertCount(), 0u);
    auto sent = requestsOf("/big.bin");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].dropped);
    EXPECT_EQ(sent[1].status, 206);  // the rest, asked by range
    EXPECT_FALSE(sent[1].dropped);
    // Progress never went back, and the drop was no end.
    EXPECT_EQ(seenNamed(bl::BLCloudDownloadDidFinishNotification).size(), 1u);
    // The count runs on across both connections. Starting over from byte 0 would make it fall and
    // fail the strict comparison.
    unsigned long before = 0;
    for (auto& s : seenNamed(bl::BLCloudDownloadDidChangeNotification)) {
        EXPECT_GT(s.received, before);
        before = s.received;
    }
}

TEST_F(DownloadTest, ThreeDropsFailWithAnAlertAndALaterDownloadCompletes) {
    // As many faults as there are tries: each try of this download meets one, and none is left
    // over for the later download.
    emu_->injectFault("/1/files/dropbox/big.bin", cloudemu::Fault::DropMidway, BLCloudDownload::kMaxTries);
    auto d = start("big.bin");
    ASSERT_TRUE(d);
    settle();
    EXPECT_FALSE(d->didSucceed());
    EXPECT_EQ(d->tries(), BLCloudDownload::kMaxTries);
    EXPECT_EQ(alertCount(), 1u);
    EXPECT_FALSE(exists(cachePath("big.bin")));
    EXPECT_TRUE(bl::runningDownloads().empty());
    ASSERT_EQ(seenNamed(bl::BLCloudDownloadDidFinishNotification).size(), 1u);
    // What came stays, hidden, for the next try.
    const std::string kept = contents(partialOf("big.bin"));
    // The partial file holds exactly what receivedLength() reports and is a true start of the
    // served file. A resume relies on both, as it continues at the byte after the last one kept.
    ASSERT_GT(kept.size(), 0u);
    EXPECT_EQ(kept.size(), d->receivedLength());
    EXPECT_TRUE(sameBytes(kept, big().substr(0, kept.size())));
    EXPECT_EQ(requestsOf("/big.bin").size(), static_cast<std::size_t>(BLCloudDownload::kMaxTries));

    emu_->clearRequests();
    auto later = start("big.bin");
    ASSERT_TRUE(later);
    // The kept bytes are counted at creation, before any answer has come, so progress starts from
    // them and not from 0.
    EXPECT_EQ(later->receivedLength(), kept.size());
    settle();
    EXPECT_TRUE(later->didSucceed());
    EXPECT_TRUE(sameBytes(contents(cachePath("big.bin")), big()));
    EXPECT_FALSE(exists(partialOf("big.bin")));
    auto sent = requestsOf("/big.bin");
    // One request, answered 206, shows that the bytes on disk were used and not fetched again.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 206);
}

// Kept bytes may be joined only to the version they came from. After an unchanged file the rest
// arrives as 206; after a change the whole file arrives as 200 and replaces them. A wrong splice
// would have the right length, so the contents are compared.
TEST_F(DownloadTest, AResumeContinuesOnlyTheSameVersion) {
    const std::string v1 = patternBytes(600000, 31), v2 = patternBytes(600000, 32);
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        writeFile(treeRoot_ + "/versioned.bin", v1);
        // Uses up all the tries of the first download, which leaves its partial bytes and their
        // validator behind and no fault for the second.
        emu_->injectFault("/1/files/dropbox/versioned.bin", cloudemu::Fault::DropMidway, BLCloudDownload::kMaxTries);
        auto first = start("versioned.bin");
        ASSERT_TRUE(first);
        settle();
        ASSERT_FALSE(first->didSucceed());
        ASSERT_GT(contents(partialOf("versioned.bin")).size(), 0u);
        // The same length, other bytes, written later (a clock tick may be
        // longer than this test): only the version tells them apart.
        if (changed) {
            const std::filesystem::path file = treeRoot_ + "/versioned.bin";
            writeFile(file.string(), v2);
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
        }

        emu_->clearRequests();
        auto again = start("versioned.bin");
        ASSERT_TRUE(again);
        settle();
        EXPECT_TRUE(again->didSucceed());
        EXPECT_TRUE(sameBytes(contents(cachePath("versioned.bin")), changed ? v2 : v1));
        EXPECT_FALSE(exists(partialOf("versioned.bin")));
        // The validator file has to go together with the partial file. Left behind, it could later
        // vouch for bytes that came from another answer.
        EXPECT_FALSE(exists(BLCloudDownload::validatorPathFor(cachePath("versioned.bin"))));
        auto sent = requestsOf("/versioned.bin");
        ASSERT_EQ(sent.size(), 1u);
        // Both outcomes take a single request: the server decides between the rest and the whole
        // file from the validator sent with the range, so no separate question about the version
        // is needed.
        EXPECT_EQ(sent[0].status, changed ? 200 : 206);
        std::filesystem::remove(real(cachePath("versioned.bin")));
    }
    // The served tree belongs to the whole suite, unlike the device, which is new for each test.
    std::filesystem::remove(treeRoot_ + "/versioned.bin");
}

// Partial bytes that nothing vouches for are worthless: the download must ignore them, ask for the
// whole file and overwrite them.
TEST_F(DownloadTest, PartialBytesWithoutAValidatorStartOver) {
    struct Case {
        const char* what;
        const char* validator;  // written as it is; none when null
    };
    const Case cases[] = {
        {"no validator", nullptr},
        {"a validator cut short", "\"3f-"},
        {"an empty validator", ""},
    };
    // Were these 5000 bytes kept, the finished file would begin wrongly and sameBytes() would
    // report a difference near its start.
    const std::string wrong = patternBytes(5000, 77);  // not the start of big.bin
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(real(cachePath("big.bin")));
        writeFile(real(partialOf("big.bin")), wrong);
        // Written directly because leavePartial() adds a line feed, which would make the cut or
        // empty validator look like a finished line.
        if (c.validator) writeFile(real(BLCloudDownload::validatorPathFor(cachePath("big.bin"))), c.validator);
        emu_->clearRequests();
        auto d = start("big.bin");
        ASSERT_TRUE(d);
        // The partial bytes are already rejected at creation, before anything is sent, and the 200
        // below confirms that no range was granted.
        EXPECT_EQ(d->receivedLength(), 0u);
        settle();
        EXPECT_TRUE(d->didSucceed());
        EXPECT_TRUE(sameBytes(contents(cachePath("big.bin")), big()));
        auto sent = requestsOf("/big.bin");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].status, 200);
    }
}

// Partial files must lie where no name from a listing can point. If they shared the folder with
// the finished files, a download of .doc.txt.part could overwrite the partial bytes of doc.txt, or
// the other way round.
TEST_F(DownloadTest, PartialBytesLieWhereNoListedNameLeads) {
    // A folder that lists a file and one named like its partial file of old.
    const std::string plain = patternBytes(400000, 41), lookalike = patternBytes(300000, 42);
    writeFile(treeRoot_ + "/doc.txt", plain);
    writeFile(treeRoot_ + "/.doc.txt.part", lookalike);
    struct Case {
        const char* broken;  // the download that drops, leaving its bytes
        const char* whole;   // the one that completes meanwhile
    };
    // Runs both ways round, as a clash could hurt either file: the partial bytes written over a
    // finished one, or a finished one written over the partial bytes.
    for (const Case& c : {Case{"doc.txt", ".doc.txt.part"}, Case{".doc.txt.part", "doc.txt"}}) {
        SCOPED_TRACE(c.broken);
        const std::string brokenBytes = readFile(treeRoot_ + "/" + c.broken);
        const std::string wholeBytes = readFile(treeRoot_ + "/" + c.whole);
        auto whole = start(c.whole);
        ASSERT_TRUE(whole);
        settle();
        ASSERT_TRUE(whole->didSucceed());

        emu_->injectFault(std::string("/1/files/dropbox/") + c.broken, cloudemu::Fault::DropMidway,
                          BLCloudDownload::kMaxTries);
        auto broken = start(c.broken);
        ASSERT_TRUE(broken);
        settle();
        ASSERT_FALSE(broken->didSucceed());
        const std::string kept = contents(partialOf(c.broken));
        ASSERT_GT(kept.size(), 0u);
        // The other file was complete before the drops, so a change here would mean that the
        // partial bytes were written onto its path.
        EXPECT_TRUE(sameBytes(contents(cachePath(c.whole)), wholeBytes));

        // Downloading the other anew leaves the partial bytes as they were,
        // and they complete their own file.
        std::filesystem::remove(real(cachePath(c.whole)));
        auto other = start(c.whole);
        ASSERT_TRUE(other);
        settle();
        EXPECT_TRUE(sameBytes(contents(cachePath(c.whole)), wholeBytes));
        EXPECT_TRUE(sameBytes(contents(partialOf(c.broken)), kept));
        auto resumed = start(c.broken);
        ASSERT_TRUE(resumed);
        // The resume takes up exactly the kept bytes, after the download of the other file has
        // come and gone.
        EXPECT_EQ(resumed->receivedLength(), kept.size());
        settle();
        EXPECT_TRUE(sameBytes(contents(cachePath(c.broken)), brokenBytes));
        EXPECT_TRUE(sameBytes(contents(cachePath(c.whole)), wholeBytes));
        std::filesystem::remove(real(cachePath(c.broken)));
        std::filesystem::remove(real(cachePath(c.whole)));
        // Running out of tries showed an alert. It is dismissed here so that it does not stay up
        // into the next round.
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
    }
    std::filesystem::remove(treeRoot_ + "/doc.txt");
    std::filesystem::remove(treeRoot_ + "/.doc.txt.part");
}

// The listed size is a second check beside the length the answer announces. With a body of 200000
// bytes, /short sends 199900, /long 200100 and /endless up to 3200000. A listed download accepts
// 200000 and nothing else; an unlisted one accepts what the answer holds.
TEST_F(DownloadTest, ABodyOfAnotherSizeThanListedIsRefused) {
    const std::string body = patternBytes(200000, 9);
    OddServer odd(body);
    ASSERT_TRUE(odd.running());
    // The two refusals differ in what stays on disk. A body that is too short may still be a true
    // start of the file, while one that is too long cannot belong to the listed file at all.
    enum Outcome { Whole, RefusedKeepsStart, RefusedKeepsNothing, Dropped };
    struct Case {
        const char* path;
        bool listed;  // the listing gave the body's size
        Outcome outcome;
        std::size_t size = 0;  // of the file, when whole
    };
    const Case cases[] = {
        {"/whole", true, Whole, body.size()},
        {"/short", true, RefusedKeepsStart},
        {"/chunked-short", true, RefusedKeepsStart},
        {"/long", true, RefusedKeepsNothing},
        {"/chunked-long", true, RefusedKeepsNothing},
        {"/endless", true, RefusedKeepsNothing},
        // Announcing the whole length and sending less is a lost connection.
        {"/cut", true, Dropped},
        // Without a listed size the answer's own length is all there is.
        {"/long", false, Whole, body.size() + OddServer::kOff},
        {"/chunked-short", false, Whole, body.size() - OddServer::kOff},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << (c.listed ? " listed" : " unlisted"));
        // A name of its own for each case keeps it from resuming the partial bytes of the one
        // before.
        const std::string name = "sized" + std::to_string(n++) + ".bin";
        // Alerts from earlier cases stay up, so each case counts the difference.
        const std::size_t alertsBefore = alertCount();
        BLCloudDownload::Options options;
        if (c.listed) options.listedSize = body.size();
        Ref<objc::Object> error;
        auto d = BLCloudDownload::create(requestFor(odd.url(c.path)), cachePath(name), &error, options);
        ASSERT_TRUE(d);
        settle();
        EXPECT_EQ(d->didSucceed(), c.outcome == Whole);
        EXPECT_EQ(exists(cachePath(name)), c.outcome == Whole);
        if (c.outcome == Whole) {
            EXPECT_EQ(contents(cachePath(name)).size(), c.size);
        }
        // With a listed size the count stops there: /long offers 200100 bytes and /endless far
        // more, yet no more than 200000 may be taken. This is what ends a body that would
        // otherwise go on.
        EXPECT_LE(d->receivedLength(), c.listed ? body.size() : 16 * body.size());
        EXPECT_TRUE(bl::runningDownloads().empty());
        // Bytes that may be the start of the file stay for a resume; bytes
        // past the listed size prove the answer wrong.
        const bool keeps = c.outcome == RefusedKeepsStart || c.outcome == Dropped;
        EXPECT_EQ(exists(partialOf(name)), keeps);
        if (keeps) {
            const std::string kept = contents(partialOf(name));
            EXPECT_GT(kept.size(), 0u);
            EXPECT_TRUE(sameBytes(kept, body.substr(0, kept.size())));
        }
        ASSERT_EQ(alertCount() - alertsBefore, c.outcome == Whole ? 0u : 1u);
        // A dropped connection shows an alert too, but not this one, so its title is left
        // unchecked.
        if (c.outcome == RefusedKeepsStart || c.outcome == RefusedKeepsNothing) {
            EXPECT_EQ(uikit::UIAlertView::shownAlerts().back()->title(),
                      "The file on the server does not have the size its folder listed; it may have changed. "
                      "Refresh the folder and try again.");
        }
    }
}

// listedSize() gives a number for files of a positive size and nothing for zero, negative or
// missing sizes or for folders. Nothing means that there is no size to hold an answer to, which is
// not the same as a size of 0.
TEST(DownloadListedSize, AnEntryGivesItsSizeShownOrNot) {
    bl::registerCloudEntryClass();
    const Value when(foundation::NSDate::create(1000));
    struct Case {
        Value size;
        bool isFile;
        bool shownFirst;  // the row was shown, so the entry handed its details over
        std::optional<unsigned long> listed;
    };
    // 5000000000 is more than 32 bits can hold (4294967295), so a narrower type on the way would
    // change it. The last row has a size of 12 but is a folder, and gives nothing.
    const Case cases[] = {
        {Value(1536L), true, false, 1536ul},
        {Value(1536L), true, true, 1536ul},
        {Value(std::uint64_t{5000000000ull}), true, false, 5000000000ul},
        {Value(0L), true, false, std::nullopt},
        {Value(-4L), true, false, std::nullopt},
        {Value(), true, false, std::nullopt},
        {Value(12L), false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<Value> fields{Value("a.bin"), when, c.size};
        // The fourth field is what makes the entry a file; with three it counts as a folder.
        if (c.isFile) fields.push_back(Value("rev"));
        auto entry = bl::BLCloudEntry::create(Value(foundation::NSArray::create(fields)));
        // loadData() moves the details out of the raw fields, so listedSize() must find the size
        // in either place. The first two rows expect the same 1536 both ways.
        if (c.shownFirst) entry->loadData();
        EXPECT_EQ(bl::listedSize(*entry), c.listed) << c.size.toInt() << (c.shownFirst ? " shown" : "");
    }
}

// Bytes are kept only with a validator that can prove them later: a strong entity tag, or a
// modification date earlier than the answer's own Date. In /dated that is 08:12:31 against
// 08:12:32. A weak tag does not promise equal bytes, so it is passed over.
TEST_F(DownloadTest, KeptBytesKeepAStrongTagOrAnEarlierDateAsTheirValidator) {
    const std::string body = patternBytes(50000, 5);
    OddServer odd(body);
    ASSERT_TRUE(odd.running());
    struct Case {
        const char* path;
        const char* validator;  // kept beside the bytes; none when null
    };
    const Case cases[] = {
        {"/short", OddServer::kTag},
        {"/dated", "Tue, 15 Nov 1994 08:12:31 GMT"},
        // A date of the second the answer was sent may cover two versions.
        {"/same-second", nullptr},
        {"/weak", nullptr},
        {"/bare", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string name = std::string(c.path + 1) + ".bin";
        // A body short of the listed size is refused; its bytes stay only
        // when a resume could prove them.
        BLCloudDownload::Options options;
        options.listedSize = body.size();
        Ref<objc::Object> error;
        auto d = BLCloudDownload::create(requestFor(odd.url(c.path)), cachePath(name), &error, options);
        ASSERT_TRUE(d);
        settle();
        EXPECT_FALSE(d->didSucceed());
        const std::string validatorFile = BLCloudDownload::validatorPathFor(cachePath(name));
        EXPECT_EQ(exists(partialOf(name)), c.validator != nullptr);
        EXPECT_EQ(exists(validatorFile), c.validator != nullptr);
        if (c.validator) {
            // The file holds the header's value as it came, quotes included, and one line feed.
            EXPECT_EQ(contents(validatorFile), std::string(c.validator) + "\n");
        }
    }
}

// The answer to a range request must be checked before its bytes are appended. A 200 carries the
// whole file, so the old bytes are thrown away and the download completes. A 206 that starts at
// another byte than the one asked for fails it.
TEST_F(DownloadTest, ARangeAnsweredOtherwiseIsNotSpliced) {
    const std::string body = patternBytes(200000, 7);
    OddServer odd(body);
    ASSERT_TRUE(odd.running());
    struct Case {
        const char* path;
        bool completes;  // a whole answer starts over; a range that starts elsewhere fails
    };
    for (const Case& c : {Case{"/whole", true}, Case{"/elsewhere", false}}) {
        SCOPED_TRACE(c.path);
        const std::string name = std::string(c.path + 1) + ".bin";
        // The tag matches the server's, so the download trusts these 11 bytes and asks from byte
        // 11 on. Appending either answer to them would give a file of 200011 bytes.
        leavePartial(name, "stale bytes", OddServer::kTag);
        Ref<objc::Object> error;
        auto d = BLCloudDownload::create(requestFor(odd.url(c.path)), cachePath(name), &error);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->receivedLength(), 11u);
        settle();
        EXPECT_EQ(d->didSucceed(), c.completes);
        EXPECT_EQ(exists(cachePath(name)), c.completes);
        if (c.completes) {
            EXPECT_TRUE(sameBytes(contents(cachePath(name)), body));
        }
        // Gone in both cases: replaced by the whole file after /whole, discarded after /elsewhere
        // so that the next download starts clean.
        EXPECT_FALSE(exists(partialOf(name)));
        EXPECT_EQ(alertCount(), 0u);
    }
}

// The checksum covers the whole file, whichever connection or earlier download its bytes came
// from. A mismatch removes the partial bytes as well as refusing the file, since a resume would
// only carry the wrong bytes on.
TEST_F(DownloadTest, AChecksumThatDoesNotMatchLeavesNoFile) {
    const std::string wholeSHA1 = hexDigest(EVP_sha1(), big());
    const std::string wholeMD5 = hexDigest(EVP_md5(), big());
    std::string upper = wholeMD5;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string wrong = wholeSHA1;
    // Changes the first digit to one that is sure to differ, which leaves a well-formed digest of
    // the right length.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string file;
        Kind kind;
        std::string hex;
        bool matches;
        int drops = 0;                  // connections cut midway on the way
        std::size_t partialBefore = 0;  // bytes an earlier download left
    };
    // The resumed cases would fail if only the arriving bytes were hashed: with 777777 bytes from
    // before, those must be read back from disk into the digest first. The capitals show that the
    // hex digits are compared without regard to case.
    const Case cases[] = {
        // Known digests of "hello\n".
        {"sha1", "hello.txt", Kind::SHA1, "f572d396fae9206628714fb2ce00f72e94f2258f", true},
        {"md5", "hello.txt", Kind::MD5, "b1946ac92492d2347c6235b4d2611184", true},
        {"wrong sha1", "hello.txt", Kind::SHA1, "f572d396fae9206628714fb2ce00f72e94f2258e", false},
        {"wrong md5", "hello.txt", Kind::MD5, "b1946ac92492d2347c6235b4d2611185", false},
        {"md5 in capitals", "big.bin", Kind::MD5, upper, true},
        {"sha1 over a resume", "big.bin", Kind::SHA1, wholeSHA1, true, 1},
        {"sha1 over earlier bytes", "big.bin", Kind::SHA1, wholeSHA1, true, 0, 777777},
        {"wrong sha1 over earlier bytes", "big.bin", Kind::SHA1, wrong, false, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(real(cachePath(c.file)));
        if (c.partialBefore) leavePartial(c.file, big().substr(0, c.partialBefore), tagOf("/" + c.file));
        if (c.drops) emu_->injectFault("/1/files/dropbox/" + c.file, cloudemu::Fault::DropMidway, c.drops);
        const std::size_t alertsBefore = alertCount();
        // The outer braces make the options, the inner ones the checksum in them.
        auto d = start(c.file, {{c.kind, c.hex}});
        ASSERT_TRUE(d);
        settle();
        EXPECT_EQ(d->didSucceed(), c.matches);
        EXPECT_EQ(exists(cachePath(c.file)), c.matches);
        EXPECT_FALSE(exists(partialOf(c.file)));
        EXPECT_EQ(alertCount() - alertsBefore, c.matches ? 0u : 1u);
        EXPECT_TRUE(bl::runningDownloads().empty());
    }
}

// A hundred downloads run at once, with faults spread by index. Of 100 indices, remainders 0 to 3
// occur 13 times and 4 to 7 occur 12 times, which makes 51 whole files, 37 refused and 12 broken.
TEST_F(DownloadTest, ManyDownloadsWithFaultsLeaveOnlyWholeFiles) {
    constexpr int kFiles = 100;
    enum Outcome { Whole, Refused, Broken };
    struct Plan {
        std::string name;
        std::string bytes;
        cloudemu::Fault fault = cloudemu::Fault::None;
        int times = 0;
        Outcome outcome = Whole;
    };
    std::vector<Plan> plans;
    for (int i = 0; i < kFiles; ++i) {
        Plan p;
        p.name = "f" + std::to_string(i) + ".bin";
        // Sizes run from 4000 to 152401 bytes and each file has its own seed, so bytes that ended
        // up in the wrong file would be noticed.
        p.bytes = patternBytes(static_cast<std::size_t>(4000 + 1499 * i), static_cast<unsigned>(i + 11));
        switch (i % 8) {
            case 1:
                p.fault = cloudemu::Fault::DropMidway, p.times = 1;
                break;
            case 2:
                // One drop fewer than there are tries: the last try still completes the file.
                p.fault = cloudemu::Fault::DropMidway, p.times = BLCloudDownload::kMaxTries - 1;
                break;
            case 3:
                p.fault = cloudemu::Fault::Unauthorized, p.times = 1, p.outcome = Refused;
                break;
            case 4:
                p.fault = cloudemu::Fault::NotFound, p.times = 1, p.outcome = Refused;
                break;
            case 5:
                p.fault = cloudemu::Fault::ServerError, p.times = 1, p.outcome = Refused;
                break;
            case 6:
                // A connection hung up once is tried again like a dropped one, so the outcome
                // stays Whole.
                p.fault = cloudemu::Fault::Hangup, p.times = 1;
                break;
            case 7:
                // With -1 the drops outlast the tries, however many there are, so this download
                // has to give up.
                p.fault = cloudemu::Fault::DropMidway, p.times = -1, p.outcome = Broken;
                break;
            default:
                break;
        }
        writeFile(treeRoot_ + "/many/" + p.name, p.bytes);
        if (p.fault != cloudemu::Fault::None) emu_->injectFault("/1/files/dropbox/many/" + p.name, p.fault, p.times);
        plans.push_back(std::move(p));
    }
    // Holds the downloads beyond their end, when the registry has let go of them, so that their
    // results can still be asked. All are created before the run loop turns, which is what makes
    // them overlap.
    std::vector<Ref<BLCloudDownload>> downloads;
    for (auto& p : plans) {
        Ref<objc::Object> error;
        downloads.push_back(BLCloudDownload::create(request("/many/" + p.name), cachePath(p.name), &error));
        ASSERT_TRUE(downloads.back()) << p.name;
    }
    // Called directly rather than through settle(), which drops the result: here a run that does
    // not come to rest within the limit must fail the test.
    ASSERT_TRUE(foundation::RunLoop::main().runUntilIdle(120));
    emu_->clearFaults();

    EXPECT_TRUE(bl::runningDownloads().empty());
    std::size_t broken = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const Plan& p = plans[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(downloads[i]->didSucceed(), p.outcome == Whole);
        EXPECT_EQ(downloads[i]->shouldRetry(), p.fault == cloudemu::Fault::Unauthorized);
        if (p.outcome == Whole) {
            EXPECT_TRUE(sameBytes(contents(cachePath(p.name)), p.bytes));
        } else {
            EXPECT_FALSE(exists(cachePath(p.name)));
        }
        // Only a download that ran out of tries keeps its bytes, and they
        // are the start of the file.
        EXPECT_EQ(exists(partialOf(p.name)), p.outcome == Broken);
        if (p.outcome == Broken) {
            ++broken;
            const std::string kept = contents(partialOf(p.name));
            // If more bytes were kept than the file has, substr() would stop at the file's end and
            // the lengths would differ, so this also catches a partial file that is too long.
            EXPECT_TRUE(sameBytes(kept, p.bytes.substr(0, kept.size())));
        }
    }
    // Each download ended once; the broken ones said why.
    EXPECT_EQ(seenNamed(bl::BLCloudDownloadDidFinishNotification).size(), plans.size());
    EXPECT_EQ(alertCount(), broken);
    std::filesystem::remove_all(treeRoot_ + "/many");
}

}  // namespace
}  // namespace downloadtest
