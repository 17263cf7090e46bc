// Uploads of each service into the emulator's tree: free names, bytes that
// arrive exactly, drops resumed or started again, a refused token, cancel,
// and a remote copy that does not match.
#include <algorithm>

#include "foundation/notification_center.h"
#include "upload_fixture.h"

namespace uploadtest {
namespace {

// Each row runs one call of bl::freeUploadName. A free name comes back unchanged. A taken one gets
// the lowest free number from 2 up, compared without case: with "movie.bin", "movie (2).bin" and
// "Movie (3).bin" taken, the answer is "movie (4).bin".
TEST(FreeUploadName, TakesTheFirstFreeNumberIgnoringCase) {
    struct Case {
        const char* wanted;
        std::vector<std::string> taken;
        const char* expected;
    };
    // The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar
    // (2).gz". A dot at the very start begins no extension, so ".profile" becomes ".profile (2)".
    const Case cases[] = {
        {"movie.bin", {}, "movie.bin"},
        {"movie.bin", {"other.bin"}, "movie.bin"},
        {"movie.bin", {"MOVIE.BIN"}, "movie (2).bin"},
        {"movie.bin", {"movie.bin", "movie (2).bin", "Movie (3).bin"}, "movie (4).bin"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
        {"README", {"readme"}, "README (2)"},
        {".profile", {".profile"}, ".profile (2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(bl::freeUploadName(c.wanted, c.taken), c.expected) << c.wanted;
}

// Both uploads go through `made`, whose list of taken names was read while the folder was new and
// empty. The second upload therefore can't learn of the clash from its target and has to settle it
// with the service.
TEST_F(UploadTest, ATakenNameGetsAFreeOneAndTheTreeHoldsExactlyTheBytes) {
    const std::string big = patternBytes(kBigSize, 7);
    const std::string small = patternBytes(1000, 3);
    const std::string bigPath = deviceFile("movie.bin", big);
    const std::string smallPath = deviceFile("first.bin", small);
    for (const ServiceCase& c : kServiceCases) {
        SCOPED_TRACE(c.word);
        // The tree is made once for the whole suite, so the folder name carries both the test's
        // word and the service's. That keeps the exact listing below free of other files.
        const std::string folder = std::string("Taken-") + c.word;
        BLUploadTarget made = topFolder(account(c.service), folder);
        EXPECT_TRUE(made.takenNames.empty());
        auto first = upload(made, smallPath, "movie.bin");
        ASSERT_TRUE(first && first->didSucceed()) << (first && first->error() ? first->error()->description() : "");
        EXPECT_EQ(first->item().name, "movie.bin");
        // Found this time, with what it holds.
        BLUploadTarget found = topFolder(made, folder);
        // The same folder must come back. A second folder of the same name would also answer the
        // call, but it would not hold the first upload.
        EXPECT_EQ(found.folder, made.folder);
        EXPECT_EQ(found.takenNames, std::vector<std::string>{"movie.bin"});

        // With the names as they were before the first upload: the service
        // tells that the name is taken (Box's preflight, Drive's refusal) or
        // picks a free one itself.
        auto second = upload(made, bigPath, "movie.bin");
        ASSERT_TRUE(second && second->didSucceed())
            << (second && second->error() ? second->error()->description() : "");
        // Dropbox numbers from 1, as the service itself does.
        const std::string expected = c.service == bl::kDropbox ? "movie (1).bin" : "movie (2).bin";
        EXPECT_EQ(second->item().name, expected);
        EXPECT_EQ(second->item().size, kBigSize);
        EXPECT_EQ(second->sentLength(), kBigSize);
        EXPECT_FLOAT_EQ(second->progressFraction(), 1.0f);
        // treeNames sorts by byte value, and the space in "movie (2).bin" comes before the dot in
        // "movie.bin", so the numbered name is expected first.
        EXPECT_EQ(treeNames(folder), (std::vector<std::string>{expected, "movie.bin"}));
        EXPECT_TRUE(sameBytes(treeFile(folder, expected), big));
        EXPECT_TRUE(sameBytes(treeFile(folder, "movie.bin"), small));

        // Two layers to unwrap: the optional is filled once the callback has run, and the result
        // inside it tells whether a link or an error came.
        std::optional<foundation::Result<std::string>> link;
        bl::requestSharedLink(found, second->item(), [&](foundation::Result<std::string> r) { link = std::move(r); });
        ASSERT_TRUE(spin([&] { return link.has_value(); }));
        ASSERT_TRUE(*link) << link->error().message();
        EXPECT_EQ((*link)->rfind("http", 0), 0u) << **link;
    }
    EXPECT_EQ(alertCount(), 0u);
    EXPECT_TRUE(bl::runningUploads().empty());
}

TEST_F(UploadTest, TwoDroppedConnectionsAreResumedOrStartedAgainWithTheBytesExact) {
    const std::string big = patternBytes(kBigSize, 11);
    const std::string path = deviceFile("dropped.bin", big);
    for (const ServiceCase& c : kServiceCases) {
        SCOPED_TRACE(c.word);
        const std::string folder = std::string("Dropped-") + c.word;
        BLUploadTarget to = topFolder(account(c.service), folder);
        // Cleared after the folder is ready, so that the drops counted below belong to this
        // service's upload alone.
        emu_->clearRequests();
        // Every change notification adds the sent length at that moment. The list can fall as well
        // as rise, and a fall shows how far back a new try began.
        std::vector<std::uint64_t> sent;
        auto observer = foundation::NSNotificationCenter::defaultCenter()->addObserverForName(
            bl::BLCloudUploadDidChangeNotification, nullptr, [&](foundation::NSNotification* n) {
                if (auto* u = dynamic_cast<BLCloudUpload*>(n->object())) sent.push_back(u->sentLength());
            });
        // A resumable upload drops once a third is across; the others drop
        // on their first two tries.
        if (!c.resumes) emu_->injectFault(c.bodyPattern, cloudemu::Fault::DropMidway, 2);
        auto started = BLCloudUpload::start(to, path, "dropped.bin");
        ASSERT_TRUE(started) << started.error().message();
        Ref<BLCloudUpload> u = *started;
        std::uint64_t acrossAtFault = 0;
        if (c.resumes) {
            // One drop at a time: the question after a drop is a request
            // of the same path, and would take the second.
            for (std::uint64_t at : {kBigSize / 3, kBigSize * 2 / 3}) {
                // The marks are 20,000,000 and 40,000,000 bytes. Waiting for hasEnded as well lets
                // a upload that stops early end the wait at once, and the checks after the loop
                // then report its error.
                ASSERT_TRUE(spin([&] { return u->sentLength() > at || u->hasEnded(); }));
                // Kept from the first fault only; the second turn must not raise it, because the
                // check at the end measures from the first drop.
                if (!acrossAtFault) acrossAtFault = u->sentLength();
                // Counted before the fault is set: 0 on the first turn and 1 on the second. One
                // more than this means that the fault has been used up and the next may be set.
                const std::size_t drops = countRequests([](const cloudemu::RequestRecord& r) { return r.dropped; });
                emu_->injectFault(c.bodyPattern, cloudemu::Fault::DropMidway, 1);
                ASSERT_TRUE(spin([&] {
                    return countRequests([](const cloudemu::RequestRecord& r) { return r.dropped; }) > drops ||
                           u->hasEnded();
                }));
            }
        }
        ASSERT_TRUE(spin([&] { return u->hasEnded(); }));
        foundation::NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
        ASSERT_TRUE(u->didSucceed()) << (u->error() ? u->error()->description() : "");
        // The first try and one more after each of the two drops, for resuming and restarting
        // services alike.
        EXPECT_EQ(u->tries(), 3);
        EXPECT_EQ(countRequests([](const cloudemu::RequestRecord& r) { return r.dropped; }), 2u);
        EXPECT_TRUE(sameBytes(treeFile(folder, "dropped.bin"), big));
        EXPECT_EQ(u->item().size, kBigSize);
        // Readings up to the mark are from the normal climb and would hide a restart, so the
        // search for the lowest value starts at the first reading above it. Services that don't
        // resume leave the mark at 0, so theirs starts at the first nonzero reading.
        const auto after = std::find_if(sent.begin(), sent.end(), [&](auto s) { return s > acrossAtFault; });
        const std::uint64_t least = after == sent.end() ? 0 : *std::min_element(after, sent.end());
        if (c.resumes) {
            // Never sent from the start again: at most a piece goes again.
            ASSERT_GT(acrossAtFault, 0u);
            // The allowance is 8,388,608 bytes. With 24,000,000 across at the first fault, no
            // later reading may fall below 15,611,392; a restart from zero would.
            EXPECT_GE(least + (8u << 20), acrossAtFault);
        } else {
            EXPECT_LT(least, kBigSize / 2) << "each try starts from the first byte";
        }
    }
    EXPECT_EQ(alertCount(), 0u);
}

// Two uploads of one account refused at once wait for one refresh.
TEST_F(UploadTest, RefusedTokensCostExactlyOneRefresh) {
    const std::string bytes = patternBytes(9'000'000, 5);
    const std::string path = deviceFile("refused.bin", bytes);
    // Dropbox's tokens never expire; it has no refresh.
    for (const ServiceCase& c : kServiceCases) {
        if (c.service == bl::kDropbox) continue;
        SCOPED_TRACE(c.word);
        const std::string folder = std::string("Refused-") + c.word;
        BLUploadTarget to = topFolder(account(c.service), folder);
        const std::string oldToken = to.account->objectForKey("token").str();
        saves = 0;
        // Expired only after the folder is ready, or the folder's own requests would meet the
        // refusal and spend the refresh that this test counts.
        emu_->expireTokens();
        emu_->clearRequests();
        std::vector<Ref<BLCloudUpload>> uploads;
        // The loop isn't run between the two starts, so both uploads set out with the expired
        // token before either can renew it.
        for (const char* name : {"first.bin", "second.bin"}) {
            auto started = BLCloudUpload::start(to, path, name);
            ASSERT_TRUE(started) << started.error().message();
            uploads.push_back(*started);
        }
        ASSERT_TRUE(spin([&] { return uploads[0]->hasEnded() && uploads[1]->hasEnded(); }));
        for (auto& u : uploads) {
            ASSERT_TRUE(u->didSucceed()) << (u->error() ? u->error()->description() : "");
            EXPECT_TRUE(sameBytes(treeFile(folder, u->item().name), bytes)) << u->item().name;
        }
        EXPECT_EQ(countRequests([](const cloudemu::RequestRecord& r) {
                      return r.body.find("grant_type=refresh_token") != std::string::npos;
                  }),
                  1u);
        EXPECT_EQ(saves, 1);
        // The renewed token is read through the target the test kept: the account record is shared
        // by reference, and the refresh changes it in place.
        EXPECT_NE(to.account->objectForKey("token").str(), oldToken);
    }
    EXPECT_EQ(alertCount(), 0u);
}

TEST_F(UploadTest, ATokenRefusedOnTheWayCostsOneRefreshAndTheUploadGoesOn) {
    const std::string bytes = patternBytes(9'000'000, 17);
    const std::string path = deviceFile("midway.bin", bytes);
    // The request that carries the bytes is refused once, after the steps
    // before it went through with the same token.
    const struct {
        int service;
        const char* bytesRequest;
    } cases[] = {
        {bl::kBox, "POST /api/2.0/files/content"},
        {bl::kGoogleDrive, "PUT /upload/drive/v2/files"},
        {bl::kSkyDrive, "PUT /v5.0/*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesRequest);
        const std::string folder = std::string("Midway-") + bl::kServices[c.service].word.data();
        BLUploadTarget to = topFolder(account(c.service), folder);
        saves = 0;
        emu_->clearRequests();
        // Set after the folder is made and for one request only, so the same request passes when
        // it is repeated with the new token.
        emu_->injectFault(c.bytesRequest, cloudemu::Fault::Unauthorized, 1);
        auto u = upload(to, path, "midway.bin");
        emu_->clearFaults();
        ASSERT_TRUE(u && u->didSucceed()) << (u && u->error() ? u->error()->description() : "");
        EXPECT_TRUE(sameBytes(treeFile(folder, "midway.bin"), bytes));
        // Exactly one refusal shows both that the fault was met and that the renewed token was
        // accepted.
        EXPECT_EQ(countRequests([](const cloudemu::RequestRecord& r) { return r.status == 401; }), 1u);
        EXPECT_EQ(countRequests([](const cloudemu::RequestRecord& r) {
                      return r.body.find("grant_type=refresh_token") != std::string::npos;
                  }),
                  1u);
        EXPECT_EQ(saves, 1);
    }
    EXPECT_EQ(alertCount(), 0u);
}

TEST_F(UploadTest, CancelLeavesNoFileInTheTree) {
    const std::string path = deviceFile("cancelled.bin", patternBytes(20'000'000, 9));
    for (const ServiceCase& c : kServiceCases) {
        SCOPED_TRACE(c.word);
        const std::string folder = std::string("Cancelled-") + c.word;
        BLUploadTarget to = topFolder(account(c.service), folder);
        // Slowed so that most of the 20,000,000 bytes are still to go when the wait below stops
        // just past 1,000,000. An upload that had already ended would leave nothing to cancel.
        emu_->setUploadThrottle(8'000'000);
        emu_->clearRequests();
        bool endedSeen = false;
        auto started = BLCloudUpload::start(to, path, "cancelled.bin", [&](BLCloudUpload&) { endedSeen = true; });
        ASSERT_TRUE(started) << started.error().message();
        Ref<BLCloudUpload> u = *started;
        ASSERT_TRUE(spin([&] { return u->sentLength() > 1'000'000 || u->hasEnded(); }));
        ASSERT_FALSE(u->hasEnded());
        EXPECT_EQ(bl::runningUploads().size(), 1u);
        // The loop is not run again before the checks that follow, so cancel itself must end the
        // upload, call the end handler and take it off the running list. A cancelled upload counts
        // as neither a success nor an error.
        u->cancel();
        EXPECT_TRUE(u->hasEnded());
        EXPECT_TRUE(u->wasCancelled());
        EXPECT_FALSE(u->didSucceed());
        EXPECT_FALSE(u->error());
        EXPECT_TRUE(endedSeen);
        EXPECT_TRUE(bl::runningUploads().empty());
        emu_->setUploadThrottle(0);
        // Lets work still queued run out before the tree is read, so a file that arrived late
        // would be seen.
        settle();
        EXPECT_TRUE(treeNames(folder).empty());
        if (c.service == bl::kGoogleDrive) {
            // The session is dropped at the service.
            EXPECT_EQ(
                countRequests([](const cloudemu::RequestRecord& r) { return r.method == "DELETE" && r.status == 499; }),
                1u);
        }
    }
    EXPECT_EQ(alertCount(), 0u);
}

// The service's word for the copy's checksum or size, made to lie.
std::string lie(int service, std::string body) {
    // Each key reaches up to the first character of its value, including the opening quote for the
    // checksums. The added digit thus lands inside the value: `"bytes":3000000` becomes
    // `"bytes":13000000`, and a checksum grows one character too long.
    const char* key = service == bl::kBox           ? "\"sha1\":\""
                      : service == bl::kGoogleDrive ? "\"md5Checksum\":\""
                      : service == bl::kDropbox     ? "\"bytes\":"
                                                    : "\"size\":";
    const auto at = body.find(key);
    // A reply without the key passes through unchanged, so the other steps of the upload go on as
    // usual.
    if (at != std::string::npos) body.insert(at + std::string(key).size(), "1");
    return body;
}

TEST_F(UploadTest, ACopyThatDoesNotMatchIsAnErrorAndNoItem) {
    const std::string path = deviceFile("checked.bin", patternBytes(3'000'000, 13));
    for (const ServiceCase& c : kServiceCases) {
        SCOPED_TRACE(c.word);
        BLUploadTarget to = topFolder(account(c.service), std::string("Checked-") + c.word);
        const int service = c.service;
        // Set after the folder is made and removed before the next service's turn, so folder
        // requests get true replies. It stays on for both the loud and the quiet upload.
        emu_->setReplyRewrite([service](const std::string&, std::string body) { return lie(service, body); });
        // A quiet upload fails alike, and leaves the telling to its caller.
        for (const bool quiet : {false, true}) {
            to.quiet = quiet;
            // Alerts stay up until TearDown and add up over the services, so each upload is
            // measured against the count just before it.
            const std::size_t alertsBefore = alertCount();
            auto u = upload(to, path, "checked.bin");
            ASSERT_TRUE(u);
            EXPECT_TRUE(u->hasEnded());
            EXPECT_FALSE(u->didSucceed());
            ASSERT_TRUE(u->error());
            EXPECT_EQ(u->error()->code(), 259);
            EXPECT_TRUE(u->item().id.empty());
            EXPECT_EQ(alertCount(), alertsBefore + (quiet ? 0 : 1)) << quiet;
        }
        emu_->setReplyRewrite(nullptr);
    }
}

TEST_F(UploadTest, AFileThatCannotBeOpenedFailsAtOnceWithNothingSent) {
    emu_->clearRequests();
    // The failure comes back from start itself, with the system's error number, and no upload
    // object is made.
    auto started = BLCloudUpload::start(account(bl::kBox), std::string(kDocuments) + "/missing.bin", "missing.bin");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, ENOENT);
    // A target with no account is refused even though the file exists, so the two causes of
    // failure are tried apart.
    BLUploadTarget none;
    EXPECT_FALSE(BLCloudUpload::start(none, deviceFile("x.bin", "x"), "x.bin"));
    // A request queued by either failed start would go out only when the loop runs, so the loop
    // must run before the empty log proves anything.
    settle();
    EXPECT_TRUE(emu_->requests().empty());
    EXPECT_TRUE(bl::runningUploads().empty());
}

}  // namespace
}  // namespace uploadtest
