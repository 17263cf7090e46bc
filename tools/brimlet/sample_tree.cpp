/*
 * Builds a fixed tree of sample folders and files whose content and file times are the same on
 * each run. makeSampleTree reads the two pictures, makes the folders, fills them, and sets the
 * folders' times at the end. The helpers report trouble through errno, which errnoFailure turns
 * into a Failure, so nothing that may change errno should come between the failing call and it.
 * The first failure to read or create something ends the work and leaves what was already made.
 */
#include "brimlet/sample_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/device.h"
#include "foundation/fd_io.h"

namespace brimlet {

namespace {

namespace fs = std::filesystem;

// Every entry gets one time, so that listings of the tree read the same
// from run to run: 2013-05-14 09:30:00 UTC.
constexpr std::time_t kSampleTime = 1368523800;

// The counts are written out here, so this text has to follow kSampleManyCount and
// kSampleLargeBytes when they change.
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

using foundation::Failure;
using foundation::Result;

Failure errnoFailure(const std::string& what, const fs::path& path) {
    return Failure::fromErrno(what + " " + path.string(), errno);
}

// All of `bytes` at `offset`, or errno set.
bool writeAll(int fd, std::string_view bytes, off_t offset) {
    auto written = foundation::writeAllAt(fd, bytes, offset);
    // Puts the error's code back into errno, so that callers can treat a failed write like a
    // failed system call.
    if (!written) errno = written.error().code;
    return written.ok();
}

// `path` relative to the open folder `at`.
Result<void> writeFile(int at, const fs::path& path, std::string_view bytes) {
    // O_EXCL refuses a file that is already there, which is why the root has to be empty. An
    // absolute path ignores `at`.
    int fd = ::openat(at, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errnoFailure("cannot create", path);
    const timespec times[2] = {{kSampleTime, 0}, {kSampleTime, 0}};
    // The time is set after the bytes are written, as writing would move it again.
    bool ok = writeAll(fd, bytes, 0) && ::futimens(fd, times) == 0;
    // The result is made before close, which could replace the errno it reports.
    Result<void> r = ok ? Result<void>() : Result<void>(errnoFailure("cannot write", path));
    ::close(fd);
    return r;
}

// Sparse: only the first bytes of each mebibyte are written.
Result<void> writeLargeFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errnoFailure("cannot create", path);
    // Gives the file its full length at once; the parts not written later read as zeros.
    bool ok = ::ftruncate(fd, static_cast<off_t>(kSampleLargeBytes)) == 0;
    // Steps by one mebibyte, with the number taken back from the offset: at 3145728, which is 3 <<
    // 20, it writes "MiB 3". The last of the 64 marks is "MiB 63".
    for (std::uint64_t at = 0; ok && at < kSampleLargeBytes; at += 1 << 20)
        ok = writeAll(fd, "MiB " + std::to_string(at >> 20) + "\n", static_cast<off_t>(at));
    const timespec times[2] = {{kSampleTime, 0}, {kSampleTime, 0}};
    ok = ok && ::futimens(fd, times) == 0;
    Result<void> r = ok ? Result<void>() : Result<void>(errnoFailure("cannot write", path));
    ::close(fd);
    return r;
}

Result<std::string> readResource(const std::string& devicePath) {
    std::string path = foundation::Device::resourceDirectory() + devicePath;
    auto bytes = foundation::readWholeFile(path);
    // An empty picture counts as unreadable too, and both cases carry EIO.
    if (!bytes || bytes->empty()) return Failure{"cannot read the sample picture " + path, {}, EIO};
    return bytes;
}

}  // namespace

Result<void> makeSampleTree(const std::string& rootText) {
    const fs::path root(rootText);
    // Both pictures are read before anything is created, so a missing one leaves the root
    // untouched.
    const std::string jpeg = FOUNDATION_TRY(readResource("/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG"));
    const std::string png = FOUNDATION_TRY(readResource("/var/mobile/Media/DCIM/100APPLE/IMG_0002.PNG"));

    // Parents stand before their children, because mkdir makes a single level and fails when the
    // folder above is missing.
    const char* folders[] = {"Documents",          "Documents/Notes", "Документы",    "写真",         "Photos",
                             "Photos/Empty album", "Archive",         "Archive/Many", "Archive/Large"};
    for (const char* f : folders) {
        if (::mkdir((root / f).c_str(), 0755) != 0) return errnoFailure("cannot create", root / f);
    }
    // The entries only view their bytes, so the two picture strings above must outlive this table.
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
    for (const auto& f : files) FOUNDATION_TRY(writeFile(AT_FDCWD, root / f.path, f.bytes));
    // The notes are created relative to this open folder, so the path down to it is not walked
    // again for each of them.
    int many = ::open((root / "Archive/Many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (many < 0) return errnoFailure("cannot open", root / "Archive/Many");
    Result<void> written;
    for (int i = 1; i <= kSampleManyCount && written; ++i) {
        std::string n = std::to_string(i);
        written = writeFile(many, "note " + n + ".txt", "Note number " + n + ".\n");
    }
    ::close(many);
    // Checked only after the folder is closed, so that a failed note does not leak the descriptor.
    FOUNDATION_TRY(written);
    FOUNDATION_TRY(writeLargeFile(root / "Archive/Large/large.bin"));

    // Folders last: filling them moved their times.
    const timespec times[2] = {{kSampleTime, 0}, {kSampleTime, 0}};
    for (const char* f : folders) ::utimensat(AT_FDCWD, (root / f).c_str(), times, 0);
    return {};
}

}  // namespace brimlet
