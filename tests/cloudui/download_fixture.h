#pragma once
// Downloads against the cloud emulator: a fresh device per test on the
// virtual clock, the emulator serving files of known bytes on loopback, a
// record of every download notification, and a small server of our own for
// answers the emulator never gives (a whole file for a range, a range that
// starts elsewhere, bodies of another length than the file's).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloud_download.h"
#include "cloudemu/emulator.h"
#include "foundation/fd_io.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "foundation/temp_device.h"
#include "support/loopback_server.h"
#include "support/served_tree.h"
#include "uikit/alerts/ui_alerts.h"
#include "support/pattern_bytes.h"

namespace downloadtest {

using bl::BLCloudDownload;
using objc::Ref;
using objc::Value;

inline constexpr const char* kCacheFolder = "/var/mobile/Library/Caches/com.quorvane.brimlet/0_test/%";

using testsupport::patternBytes;

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Equal bytes, or where they first differ (binary files print badly).
inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at byte " << at;
}

inline std::string readFile(const std::string& path) { return foundation::readWholeFile(path).valueOr(""); }

// Hexadecimal digest of `bytes` by OpenSSL's one-shot call.
inline std::string hexDigest(const EVP_MD* md, const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
    std::string hex;
    for (unsigned i = 0; i < size; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex;
}

// One notification as it was posted, with what was true at that moment.
struct Seen {
    std::string name;
    BLCloudDownload* download = nullptr;
    unsigned long received = 0;
    float fraction = 0;
    bool didSucceed = false;
    bool registered = false;
    bool finalFileExists = false;
};

// Answers GET /whole with the whole file whatever the Range, and GET
// /elsewhere with a 206 that starts at byte 0; every answer has the entity
// tag kTag, whatever the If-Range.
// Bodies of another length than the file's: /short and /long announce and
// send kOff bytes fewer or more, /chunked-short and /chunked-long do so
// without a length, /endless goes on (up to 16 times the file, so that a
// client that never stops still ends), /cut announces the file's length
// and hangs up kOff bytes before its end. /dated, /same-second, /weak and
// /bare send kOff bytes fewer than the file, as /short does, with other
// validators: a Last-Modified a second before the Date, one of the same
// second, a weak tag, none.
class OddServer {
public:
    static constexpr const char* kTag = "\"odd\"";
    static constexpr std::size_t kOff = 100;

    explicit OddServer(std::string body)
        : body_(std::move(body)), server_([this](httplib::Server& server) {
              // The server library would answer a Range itself; these answers
              // are made by hand.
              server.Get("/whole", [this](const httplib::Request& req, httplib::Response& res) {
                  const_cast<httplib::Request&>(req).ranges.clear();
                  res.set_header("ETag", kTag);
                  res.set_content(body_, "application/octet-stream");
              });
              server.Get("/elsewhere", [this](const httplib::Request& req, httplib::Response& res) {
                  const_cast<httplib::Request&>(req).ranges.clear();
                  res.status = 206;
                  res.set_header("ETag", kTag);
                  res.set_header("Content-Range",
                                 "bytes 0-" + std::to_string(body_.size() - 1) + "/" + std::to_string(body_.size()));
                  res.set_content(body_, "application/octet-stream");
              });
              sized(server, "/short", body_.substr(0, body_.size() - kOff), false);
              sized(server, "/long", body_ + patternBytes(kOff, 99), false);
              sized(server, "/chunked-short", body_.substr(0, body_.size() - kOff), true);
              sized(server, "/chunked-long", body_ + patternBytes(kOff, 99), true);
              sized(server, "/endless", body_, true, 16);
              const std::string shorter = body_.substr(0, body_.size() - kOff);
              const std::string modified = "Tue, 15 Nov 1994 08:12:31 GMT";
              sized(server, "/dated", shorter, false, 1,
                    {{"Last-Modified", modified}, {"Date", "Tue, 15 Nov 1994 08:12:32 GMT"}});
              sized(server, "/same-second", shorter, false, 1, {{"Last-Modified", modified}, {"Date", modified}});
              sized(server, "/weak", shorter, false, 1, {{"ETag", "W/\"odd\""}});
              sized(server, "/bare", shorter, false, 1, {});
              server.Get("/cut", [this](const httplib::Request& req, httplib::Response& res) {
                  const_cast<httplib::Request&>(req).ranges.clear();
                  res.set_header("ETag", kTag);
                  res.set_content_provider(body_.size(), "application/octet-stream",
                                           [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                               const std::size_t end = body_.size() - kOff;
                                               if (offset >= end) return false;
                                               return sink.write(body_.data() + offset, end - offset);
                                           });
              });
          }) {}
    // `bytes`, with its length or in chunks, `times` times over.
    static void sized(httplib::Server& server, const char* path, std::string bytes, bool chunked, std::size_t times = 1,
                      httplib::Headers headers = {{"ETag", kTag}}) {
        auto shared = std::make_shared<std::string>(std::move(bytes));
        server.Get(path, [shared, chunked, times, headers](const httplib::Request& req, httplib::Response& res) {
            const_cast<httplib::Request&>(req).ranges.clear();
            for (const auto& [name, value] : headers) res.set_header(name, value);
            if (!chunked) return res.set_content(*shared, "application/octet-stream");
            res.set_chunked_content_provider(
                "application/octet-stream", [shared, times](std::size_t offset, httplib::DataSink& sink) {
                    const std::size_t total = shared->size() * times;
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
                    const std::size_t at = offset % shared->size();
                    const std::size_t n = std::min<std::size_t>({16384, shared->size() - at, total - offset});
                    return sink.write(shared->data() + at, n);
                });
        });
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    bool running() const { return server_.running(); }

private:
    std::string body_;
    testsupport::LoopbackServer server_;  // last: stopped before what it answers from goes
};

class DownloadTest : public ::testing::Test {
protected:
    static constexpr std::size_t kBigSize = 3 * 1024 * 1024 + 123;

    // The emulator over a temporary tree of known files, for the suite.
    static void SetUpTestSuite() {
        served_ = std::make_unique<testsupport::ServedTree>("brimlet-download");
        treeRoot_ = served_->tree();
        writeFile(treeRoot_ + "/hello.txt", "hello\n");
        writeFile(treeRoot_ + "/big.bin", patternBytes(kBigSize));
        started_ = served_->start();
        emu_ = served_->emulator();
        if (started_) token_ = emu_->issueTokens(cloudemu::Dropbox).access;
    }
    static void TearDownTestSuite() {
        emu_ = nullptr;
        served_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(started_) << started_.error().message();
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        bl::registerCloudDownloadClass();
        emu_->clearFaults();
        emu_->clearRequests();
        for (const char* name : {bl::BLCloudDownloadDidChangeNotification, bl::BLCloudDownloadDidFinishNotification})
            observers_.push_back(foundation::NSNotificationCenter::defaultCenter()->addObserverForName(
                name, nullptr, [this](foundation::NSNotification* n) { record(n); }));
    }
    void TearDown() override {
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& d : bl::runningDownloads()) d->cancelByUser();
        settle();
        for (auto& o : observers_) foundation::NSNotificationCenter::defaultCenter()->removeObserver(o.get());
        emu_->setThrottle(0);
        emu_->setChunkedContent(false);
    }

    void record(foundation::NSNotification* n) {
        auto* d = dynamic_cast<BLCloudDownload*>(n->object());
        ASSERT_NE(d, nullptr) << n->name();
        seen.push_back({n->name(), d, d->receivedLength(), d->progressFraction(), d->didSucceed(),
                        bl::registeredDownload(d->downloadPath()) == d, exists(d->downloadPath())});
    }

    static void settle() { foundation::RunLoop::main().runUntilIdle(); }

    // The emulator's Dropbox address of a file of its tree, asked with a
    // valid token.
    static Ref<foundation::NSMutableURLRequest> request(const std::string& treePath) {
        return requestFor(emu_->baseURL() + "/1/files/dropbox" + treePath);
    }
    static Ref<foundation::NSMutableURLRequest> requestFor(const std::string& url) {
        auto r = foundation::NSMutableURLRequest::requestWithURL(Value(url));
        r->addValueForHTTPHeaderField("Bearer " + token_, "Authorization");
        return r;
    }
    static std::string cachePath(const std::string& name) { return std::string(kCacheFolder) + "/" + name; }

    // A download of a tree file into the cache under its own name.
    Ref<BLCloudDownload> start(const std::string& name, BLCloudDownload::Options options = {}) {
        Ref<objc::Object> error;
        auto d = BLCloudDownload::create(request("/" + name), cachePath(name), &error, std::move(options));
        EXPECT_TRUE(d) << name;
        EXPECT_FALSE(error) << name;
        return d;
    }

    std::string real(const std::string& devicePath) const { return device.root() + devicePath; }
    bool exists(const std::string& devicePath) const { return std::filesystem::exists(real(devicePath)); }
    std::string contents(const std::string& devicePath) const { return readFile(real(devicePath)); }
    std::string partialOf(const std::string& name) const { return BLCloudDownload::partialPathFor(cachePath(name)); }
    // Bytes an earlier download left, with the validator of their answer.
    void leavePartial(const std::string& name, const std::string& bytes, const std::string& validator) const {
        writeFile(real(partialOf(name)), bytes);
        writeFile(real(BLCloudDownload::validatorPathFor(cachePath(name))), validator + "\n");
    }
    // The entity tag the emulator gives a file of its tree now.
    static std::string tagOf(const std::string& treePath) {
        httplib::Client client("127.0.0.1", emu_->port());
        auto res = client.Get(("/1/files/dropbox" + treePath).c_str(),
                              {{"Authorization", "Bearer " + token_}, {"Range", "bytes=0-0"}});
        EXPECT_TRUE(res && res->has_header("ETag")) << treePath;
        return res ? res->get_header_value("ETag") : std::string();
    }
    std::vector<Seen> seenNamed(const std::string& name) const {
        std::vector<Seen> out;
        for (auto& s : seen)
            if (s.name == name) out.push_back(s);
        return out;
    }
    static std::size_t alertCount() { return uikit::UIAlertView::shownAlerts().size(); }
    // Requests of one file's address, as the emulator answered them.
    static std::vector<cloudemu::RequestRecord> requestsOf(const std::string& treePath) {
        std::vector<cloudemu::RequestRecord> out;
        for (auto& r : emu_->requests())
            if (r.path == "/1/files/dropbox" + treePath) out.push_back(r);
        return out;
    }
    static std::string big() { return readFile(treeRoot_ + "/big.bin"); }

    TempDevice device{false};
    std::vector<Seen> seen;
    std::vector<Ref<objc::Object>> observers_;

    static inline std::string treeRoot_;
    static inline std::string token_;
    static inline foundation::Result<void> started_ = foundation::Failure{"the cloud emulator was not started"};
    static inline cloudemu::Emulator* emu_ = nullptr;
    static inline std::unique_ptr<testsupport::ServedTree> served_;
};

}  // namespace downloadtest
