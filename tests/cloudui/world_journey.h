#pragma once
// The pieces of a seeded journey through the cloud browser that do not need
// the browser: the kinds of step, which of them a run may take (from the
// environment), the readable record of the steps taken, and the tally of
// broken promises by name.
//
// Environment:
//   BRIMLET_JOURNEY_SEED=N       one journey, seed N (its service is N % 4)
//   BRIMLET_JOURNEYS=N           N journeys, seeds 1..N, all four services
//   BRIMLET_JOURNEY_FIRST=K      with BRIMLET_JOURNEYS, seeds K..K+N-1, so
//                                that processes can share a campaign
//   BRIMLET_JOURNEY_STEPS=N      steps per journey
//   BRIMLET_JOURNEY_OFF=a,b      kinds of step left out (names as printed)
//   BRIMLET_JOURNEY_IGNORE=a,b   promises not checked (names as printed)
//   BRIMLET_JOURNEY_VERBOSE=1    every journey's steps, failing or not
//   BRIMLET_JOURNEY_REQUESTS=1   each step's requests under it
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace journey {

enum class Kind {
    // the user
    SignIn,
    SignInAgain,  // to an account already signed in, or through an alert's offer
    OpenAccount,
    OpenFolder,
    GoBack,
    Bookmark,
    OpenBookmark,
    TapFile,
    Done,
    ShareLink,
    Refresh,
    Leave,
    SignOut,
    Reopen,
    AnswerAlert,
    ApproveSignIn,
    CloseSignIn,
    // the remote tree
    Replace,
    Rename,
    Delete,
    AddSameName,
    Move,
    // the network and the service
    DropBody,
    HangUp,
    Status401,
    Status404,
    Status500,
    ExpireTokens,
    RevokeTokens,
    ClockForward,
    SlowBodies,
    FastBodies,
};

inline constexpr Kind kAllKinds[] = {
    Kind::SignIn,        Kind::SignInAgain,  Kind::OpenAccount,  Kind::OpenFolder,   Kind::GoBack,
    Kind::Bookmark,      Kind::OpenBookmark, Kind::TapFile,      Kind::Done,         Kind::ShareLink,
    Kind::Refresh,       Kind::Leave,        Kind::SignOut,      Kind::Reopen,       Kind::AnswerAlert,
    Kind::ApproveSignIn, Kind::CloseSignIn,  Kind::Replace,      Kind::Rename,       Kind::Delete,
    Kind::AddSameName,   Kind::Move,         Kind::DropBody,     Kind::HangUp,       Kind::Status401,
    Kind::Status404,     Kind::Status500,    Kind::ExpireTokens, Kind::RevokeTokens, Kind::ClockForward,
    Kind::SlowBodies,    Kind::FastBodies,
};

inline const char* nameOf(Kind k) {
    switch (k) {
        case Kind::SignIn:
            return "sign-in";
        case Kind::SignInAgain:
            return "sign-in-again";
        case Kind::OpenAccount:
            return "open-account";
        case Kind::OpenFolder:
            return "open-folder";
        case Kind::GoBack:
            return "go-back";
        case Kind::Bookmark:
            return "bookmark";
        case Kind::OpenBookmark:
            return "open-bookmark";
        case Kind::TapFile:
            return "tap-file";
        case Kind::Done:
            return "done";
        case Kind::ShareLink:
            return "share-link";
        case Kind::Refresh:
            return "refresh";
        case Kind::Leave:
            return "leave";
        case Kind::SignOut:
            return "sign-out";
        case Kind::Reopen:
            return "reopen";
        case Kind::AnswerAlert:
            return "answer-alert";
        case Kind::ApproveSignIn:
            return "approve-sign-in";
        case Kind::CloseSignIn:
            return "close-sign-in";
        case Kind::Replace:
            return "replace";
        case Kind::Rename:
            return "rename";
        case Kind::Delete:
            return "delete";
        case Kind::AddSameName:
            return "add-same-name";
        case Kind::Move:
            return "move";
        case Kind::DropBody:
            return "drop-body";
        case Kind::HangUp:
            return "hang-up";
        case Kind::Status401:
            return "status-401";
        case Kind::Status404:
            return "status-404";
        case Kind::Status500:
            return "status-500";
        case Kind::ExpireTokens:
            return "expire-tokens";
        case Kind::RevokeTokens:
            return "revoke-tokens";
        case Kind::ClockForward:
            return "clock-forward";
        case Kind::SlowBodies:
            return "slow-bodies";
        case Kind::FastBodies:
            return "fast-bodies";
    }
    return "?";
}

inline std::optional<Kind> kindNamed(const std::string& name) {
    for (Kind k : kAllKinds)
        if (name == nameOf(k)) return k;
    return std::nullopt;
}

// The promises checked after every step, by the name a failure prints.
namespace promise {
inline constexpr const char* kHandedBytes = "handed-file-is-the-tapped-file";
inline constexpr const char* kFinalName = "nothing-partial-under-a-final-name";
inline constexpr const char* kNewerVersion = "download-is-the-version-it-started-with";
inline constexpr const char* kOutside = "nothing-written-outside-the-account-cache";
inline constexpr const char* kConfig = "configuration-keeps-accounts-and-bookmarks";
inline constexpr const char* kTokens = "requests-carry-their-own-account-token";
inline constexpr const char* kRefresh = "a-refresh-only-after-a-refusal";
inline constexpr const char* kOwnFolder = "a-folder-list-shows-its-own-folder";
inline constexpr const char* kStuck = "the-browser-answers";
}  // namespace promise

inline std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
inline std::optional<std::uint64_t> envNumber(const char* name) {
    std::string v = envText(name);
    if (v.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    if (!end || *end) return std::nullopt;
    return n;
}

// Which journeys to run, how long, and which kinds of step they may take.
struct Plan {
    std::vector<std::uint64_t> seeds;
    int steps = 40;
    std::set<Kind> off;
    std::set<std::string> ignored;
    bool verbose = false;
    bool requests = false;
    bool campaign = false;

    // A few journeys per service unless the environment asks otherwise.
    static Plan fromEnvironment(int defaultPerService) {
        Plan p;
        if (auto seed = envNumber("BRIMLET_JOURNEY_SEED")) {
            p.seeds.push_back(*seed);
        } else if (auto n = envNumber("BRIMLET_JOURNEYS")) {
            p.campaign = true;
            const std::uint64_t first = envNumber("BRIMLET_JOURNEY_FIRST").value_or(1);
            for (std::uint64_t i = 0; i < *n; ++i) p.seeds.push_back(first + i);
        } else {
            for (std::uint64_t i = 1; i <= static_cast<std::uint64_t>(4 * defaultPerService); ++i) p.seeds.push_back(i);
        }
        if (auto n = envNumber("BRIMLET_JOURNEY_STEPS")) p.steps = static_cast<int>(*n);
        std::stringstream off(envText("BRIMLET_JOURNEY_OFF"));
        for (std::string name; std::getline(off, name, ',');)
            if (auto k = kindNamed(name)) p.off.insert(*k);
        std::stringstream ignore(envText("BRIMLET_JOURNEY_IGNORE"));
        for (std::string name; std::getline(ignore, name, ',');) p.ignored.insert(name);
        p.verbose = !envText("BRIMLET_JOURNEY_VERBOSE").empty();
        p.requests = !envText("BRIMLET_JOURNEY_REQUESTS").empty();
        return p;
    }
    bool allows(Kind k) const { return !off.count(k); }
    // What a replay must set besides the seed.
    std::string settings() const {
        std::string out = " BRIMLET_JOURNEY_STEPS=" + std::to_string(steps);
        if (!envText("BRIMLET_JOURNEY_OFF").empty()) out += " BRIMLET_JOURNEY_OFF=" + envText("BRIMLET_JOURNEY_OFF");
        return out;
    }
};

// What one journey did and, when it broke a promise, which and how.
struct Record {
    std::uint64_t seed = 0;
    int service = 0;
    std::vector<std::string> lines;  // one per step, as a developer reads them
    std::string broken;              // the promise's name, empty when kept
    std::string why;
    std::map<std::string, std::uint64_t> seen;  // how often the notable things happened
    std::string settings;                       // the environment besides the seed that shaped it

    void saw(const char* what) { ++seen[what]; }

    void step(int n, const std::string& text) { lines.push_back("#" + std::to_string(n) + " " + text); }
    void note(const std::string& text) {
        if (!lines.empty()) lines.back() += "  [" + text + "]";
    }
    std::string replay() const {
        std::ostringstream out;
        out << "journey seed " << seed << " (service " << service << ")";
        if (!broken.empty()) out << " broke " << broken << ": " << why;
        out << "\nreplay with BRIMLET_JOURNEY_SEED=" << seed << settings << "\n";
        for (auto& l : lines) out << "  " << l << "\n";
        return out.str();
    }
};

struct Tally {
    std::uint64_t journeys = 0, steps = 0;
    std::map<std::string, std::uint64_t> failures;  // by promise
    std::map<std::string, std::vector<std::uint64_t>> seedsOf;
    std::map<std::string, std::uint64_t> seen;

    void add(const Record& r, int stepsTaken) {
        ++journeys;
        steps += static_cast<std::uint64_t>(stepsTaken);
        for (auto& [what, n] : r.seen) seen[what] += n;
        if (r.broken.empty()) return;
        ++failures[r.broken];
        if (seedsOf[r.broken].size() < 10) seedsOf[r.broken].push_back(r.seed);
    }
    std::string summary() const {
        std::ostringstream out;
        std::uint64_t failed = 0;
        for (auto& [name, n] : failures) failed += n;
        out << "journeys " << journeys << ", steps " << steps << ", failed " << failed;
        for (auto& [name, n] : failures) {
            out << "; " << name << " " << n << " (seeds";
            for (auto s : seedsOf.at(name)) out << " " << s;
            out << ")";
        }
        out << "\nseen:";
        for (auto& [what, n] : seen) out << " " << what << " " << n;
        return out.str();
    }
};

}  // namespace journey
