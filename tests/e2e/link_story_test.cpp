// Holiday.mov, the 60 MB video of a fresh device, sent as a link from each
// service with `brimlet run` in a fresh process over a cloud folder of the
// test's own: the file browser, the offer's sheet, the account's button,
// `wait upload`, and the link in the body; the folder then holds every byte
// under the free name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brimlet/sample_movie.h"
#include "foundation/fd_io.h"
#include "support/subprocess.h"

namespace {

namespace fs = std::filesystem;

struct CloudFolder {
    fs::path path;
    CloudFolder() {
        std::string pattern = (fs::temp_directory_path() / "brimlet-link-story-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~CloudFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string movieBytes() {
    std::string bytes(brimlet::kSampleMovieBytes, '\0');
    brimlet::sampleMovieBytes(0, bytes.data(), bytes.size());
    return bytes;
}

TEST(LinkStories, EachServiceTakesTheMovieAndItsLinkLandsInTheBody) {
    const std::string movie = movieBytes();
    for (const char* service : {"Dropbox", "Box", "Google Drive", "SkyDrive"}) {
        CloudFolder cloud;
        ASSERT_FALSE(cloud.path.empty());
        fs::create_directories(cloud.path / "Brimlet");
        std::ofstream(cloud.path / "Brimlet/Holiday.mov") << "last year's\n";
        const std::string script = std::string(R"S(launch
compose
tap outside
wait
tap attach
wait
tap button 4
wait
tap row "Add Account" in ")S") + service +
                                   R"S("
wait
approve
wait
tap item "Cancel"
wait
tap attach
wait
tap button 3
wait
pick files /var/mobile/Documents/Holiday.mov
wait
cloud upload speed 16M
tap sheet ")S" + service + R"S(: Robin Quill"
wait 1
print uploads
expect "Holiday.mov"
cloud upload speed off
wait upload
print uploads
print body
print alerts
)S";
        const fs::path file = cloud.path.string() + ".script";
        std::ofstream(file) << script;
        auto r = testing_support::runProgram(BRIMLET_TOOL_PATH, {"run", "--cloud-root", cloud.path.string(), file});
        fs::remove(file);
        ASSERT_EQ(r.status, 0) << service << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("</a> Holiday.mov (57.2 MB)"), std::string::npos) << service << "\n" << r.out;
        EXPECT_NE(r.out.find("<a href=\"http://127.0.0.1:"), std::string::npos) << service << "\n" << r.out;
        // Running, the upload was listed with its size; after the wait, nothing is.
        EXPECT_NE(r.out.find("\t60000000\n"), std::string::npos) << service << "\n" << r.out;
        EXPECT_EQ(r.out.find("\t60000000\n"), r.out.rfind("\t60000000\n")) << service << "\n" << r.out;

        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(cloud.path / "Brimlet")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), 2u) << service;
        // Dropbox names the copy by its own rule; the others take the first free name.
        EXPECT_EQ(names[0], std::string(service) == "Dropbox" ? "Holiday (1).mov" : "Holiday (2).mov") << service;
        const std::string copy = foundation::readWholeFile((cloud.path / "Brimlet" / names[0]).string()).valueOr("");
        EXPECT_TRUE(copy == movie) << service << ": " << copy.size() << " bytes";
        EXPECT_EQ(foundation::readWholeFile((cloud.path / "Brimlet/Holiday.mov").string()).valueOr(""),
                  "last year's\n");
    }
}

}  // namespace
