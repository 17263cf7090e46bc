#pragma once
// The body of an upload as it arrives: written to a file piece by piece and
// never held whole, slowed to the upload limit, and cut off halfway when the
// request's fault says so (the connection then closes without a reply).
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace cloudemu {

class UploadBody {
public:
    enum class Outcome { Complete, Cut, Failed };

    UploadBody(const httplib::Request& req, const httplib::ContentReader& reader,
               const std::atomic<std::uint64_t>& throttle, bool dropMidway);

    // Appends the body (of a request that is not multipart) to the file at
    // `fd`; `written` counts the bytes that reached it, a cut body's too.
    Outcome toFile(int fd, std::uint64_t& written);
    // A multipart body: the part named `filePart` goes to `fd`, the other
    // parts (each up to 64 KiB) to `fields` by name.
    Outcome multipartToFile(const std::string& filePart, int fd, std::uint64_t& written,
                            std::map<std::string, std::string>& fields);
    // Reads the body and throws it away: a refused request is answered
    // whole, so the connection stays usable.
    void discard();

    bool cut() const { return cut_; }
    bool consumed() const { return consumed_; }
    // The body's announced length, when it has one.
    std::optional<std::uint64_t> length() const { return length_; }

private:
    // Takes one piece: whether to go on. Applies the throttle and the cut.
    bool accept(const char* data, std::size_t n, int fd, std::uint64_t& written);

    const httplib::Request& req_;
    const httplib::ContentReader& reader_;
    const std::atomic<std::uint64_t>& throttle_;
    std::optional<std::uint64_t> length_;
    std::uint64_t cutAt_ = UINT64_MAX;
    std::uint64_t seen_ = 0;
    bool cut_ = false;
    bool failed_ = false;
    bool consumed_ = false;
};

}  // namespace cloudemu
