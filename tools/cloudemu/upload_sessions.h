#pragma once
// Where uploads wait until they are whole: a folder beside the served tree
// (on the same file system, so that a finished upload moves in by a rename,
// and outside it, so that no listing shows a partial file), the resumable
// sessions of the services that have them, and the one step that gives a
// finished file its name in the tree.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace cloudemu {

struct UploadSession {
    std::string id;
    int service = -1;
    std::string file;                    // the bytes so far, outside the tree
    std::uint64_t held = 0;              // how many
    std::optional<std::uint64_t> total;  // the length announced, when one was
    std::string folder;                  // tree path of the destination folder
    std::string name;                    // the name it is to have there
    std::string mimeType;
    std::time_t expires = 0;
    std::mutex busy;  // one piece at a time
};

// What happens when the name is taken at the moment the file moves in.
enum class NameRule {
    Refuse,       // nothing moves; the caller answers with its conflict
    Replace,      // the file there is replaced
    NumberFrom1,  // "name (1).ext", "name (2).ext", ...
    NumberFrom2,  // "name (2).ext", ...
};

class UploadStore {
public:
    explicit UploadStore(std::string treeRoot);
    ~UploadStore();
    UploadStore(const UploadStore&) = delete;
    UploadStore& operator=(const UploadStore&) = delete;

    // A new empty file of the store, for a one-piece upload; empty when the
    // store's folder cannot be made.
    std::string newFile();
    // A new session with an empty file; null when the folder cannot be made.
    std::shared_ptr<UploadSession> open(int service);
    std::shared_ptr<UploadSession> find(int service, const std::string& id) const;
    // Forgets the session and removes what it held.
    void drop(const std::string& id);

    // Moves `file` into the real folder `folderReal` as `name` under `rule`;
    // the name it got, or none (the name taken under Refuse, or the move
    // failed: then `file` stays where it was).
    static std::optional<std::string> place(const std::string& file, const std::string& folderReal,
                                            const std::string& name, NameRule rule);
    // "a.txt", 2 -> "a (2).txt"
    static std::string numbered(const std::string& name, unsigned n);
    // A name a file may have in one folder: not empty, no slash, no NUL,
    // not "." or "..".
    static bool validName(const std::string& name);

private:
    bool ready();  // makes the folder on first use

    std::string treeRoot_;
    std::string dir_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<UploadSession>> sessions_;
    std::uint64_t made_ = 0;
};

}  // namespace cloudemu
