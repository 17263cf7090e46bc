#include "brimlet/sample_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/device.h"

namespace brimlet {

namespace {

namespace fs = std::filesystem;

// Every entry gets one time, so that listings of the tree read the same
// from run to run: 2013-05-14 09:30:00 UTC.
constexpr std::time_t kSampleTime = 1368523800;

const char kReadme[] =
    "Sample files served by the embedded cloud.\n"
    "Folders: Documents, Документы, 写真, Photos, Archive (Many: 3000 notes; Large: 64 MiB).\n";

const char kMenu[] = "Café menu\n\nCrème brûlée 6,50 €\nSmørrebrød 8,00 €\nJalapeño poppers 5,00 €\n";

const char kPDF[] =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

const char kHTML[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sample page</title></head>\n"
    "<body><h1>Sample page</h1><p>A page <b>from the cloud</b>.</p></body></html>\n";

std::string errnoText(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// `path` relative to the open folder `at`.
std::string writeFile(int at, const fs::path& path, std::string_view bytes) {
    int fd = ::openat(at, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errnoText("cannot create", path);
    const timespec times[2] = {{kSampleTime, 0}, {kSampleTime, 0}};
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::futimens(fd, times) == 0;
    std::string err = ok ? "" : errnoText("cannot write", path);
    ::close(fd);
    return err;
}

// Sparse: only the first bytes of each mebibyte are written.
std::string writeLargeFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errnoText("cannot create", path);
    bool ok = ::ftruncate(fd, static_cast<off_t>(kSampleLargeBytes)) == 0;
    for (std::uint64_t at = 0; ok && at < kSampleLargeBytes; at += 1 << 20) {
        std::string mark = "MiB " + std::to_string(at >> 20) + "\n";
        ok = ::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(mark.size());
    }
    const timespec times[2] = {{kSampleTime, 0}, {kSampleTime, 0}};
    ok = ok && ::futimens(fd, times) == 0;
    std::string err = ok ? "" : errnoText("cannot write", path);
    ::close(fd);
    return err;
}

std::string readResource(const std::string& devicePath, std::string& out) {
    std::string path = foundation::Device::resourceDirectory() + devicePath;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str().empty()) return "cannot read the sample picture " + path;
    out = bytes.str();
    return {};
}

}  // namespace

std::string makeSampleTree(const std::string& rootText) {
    const fs::path root(rootText);
    std::string jpeg, png;
    if (auto err = readResource("/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", jpeg); !err.empty()) return err;
    if (auto err = readResource("/var/mobile/Media/DCIM/100APPLE/IMG_0002.PNG", png); !err.empty()) return err;

    const char* folders[] = {"Documents", "Documents/Notes", "Документы", "写真", "Photos", "Photos/Empty album",
                             "Archive", "Archive/Many", "Archive/Large"};
    for (const char* f : folders) {
        if (::mkdir((root / f).c_str(), 0755) != 0) return errnoText("cannot create", root / f);
    }
    const struct {
        const char* path;
        std::string_view bytes;
    } files[] = {
        {"Readme.txt", kReadme},
        {"Café menu.txt", kMenu},
        {"Documents/Report 2013.pdf", kPDF},
        {"Documents/Sample page.html", kHTML},
        {"Documents/Notes/file1.txt", "one\n"},
        {"Documents/Notes/file2.txt", "two\n"},
        {"Documents/Notes/file10.txt", "ten\n"},
        {"Documents/Notes/File 3.txt", "three\n"},
        {"Документы/Отчёт за май.txt", "Отчёт: всё в порядке.\n"},
        {"Документы/Résumé.pdf", kPDF},
        {"写真/海辺.jpg", jpeg},
        {"写真/山.png", png},
        {"Photos/Holiday photo.jpg", jpeg},
        {"Photos/Screenshot 2.png", png},
        {"Photos/Screenshot 10.png", png},
        {"Archive/Large/About large.txt", "large.bin holds 64 MiB; each mebibyte starts with its number.\n"},
    };
    for (const auto& f : files) {
        if (auto err = writeFile(AT_FDCWD, root / f.path, f.bytes); !err.empty()) return err;
    }
    int many = ::open((root / "Archive/Many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (many < 0) return errnoText("cannot open", root / "Archive/Many");
    std::string err;
    for (int i = 1; i <= kSampleManyCount && err.empty(); ++i) {
        std::string n = std::to_string(i);
        err = writeFile(many, "note " + n + ".txt", "Note number " + n + ".\n");
    }
    ::close(many);
    if (!err.empty()) return err;
    if (auto err = writeLargeFile(root / "Archive/Large/large.bin"); !err.empty()) return err;

    // Folders last: filling them moved their times.
    const timespec times[2] = {{kSampleTime, 0}, {kSampleTime, 0}};
    for (const char* f : folders) ::utimensat(AT_FDCWD, (root / f).c_str(), times, 0);
    return {};
}

}  // namespace brimlet
