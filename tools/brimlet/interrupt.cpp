#include "brimlet/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace brimlet {

namespace {

namespace fs = std::filesystem;

// How long a command may take to notice a stop before its folders are
// removed under it.
constexpr time_t kPatienceSeconds = 5;

struct State {
    std::recursive_mutex mutex;  // guards folders
    std::set<std::string> folders;
    std::atomic<int> signal{0};
    int wake[2] = {-1, -1};
    bool terminal = false;  // the input is a terminal, whose settings are kept here
    termios settings{};
};

// Never destroyed: the signal thread may still need it while the process
// runs its exit handlers.
State& state() {
    static State* s = new State();
    return *s;
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void removeFolders() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    for (const auto& folder : s.folders) {
        // What a busy command writes meanwhile can make one pass fail.
        std::error_code ec;
        for (int pass = 0; pass < 3 && fs::exists(folder, ec); ++pass) fs::remove_all(folder, ec);
    }
    s.folders.clear();
    if (s.terminal) ::tcsetattr(0, TCSANOW, &s.settings);
}

// The default action of the signal, so that whoever started the command
// sees how it ended.
[[noreturn]] void dieBy(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void takeSignals() {
    const sigset_t set = stopSignals();
    int sig = 0;
    while (::sigwait(&set, &sig) != 0) {
    }
    State& s = state();
    s.signal = sig;
    const char byte = 1;
    if (::write(s.wake[1], &byte, 1) < 0) {
        // The pipe is only ever written once; nothing to do.
    }
    // A second signal, or a command that did not end in time.
    const timespec patience{kPatienceSeconds, 0};
    while (::sigtimedwait(&set, nullptr, &patience) < 0 && errno == EINTR) {
    }
    removeFolders();
    dieBy(sig);
}

}  // namespace

void catchInterrupts() {
    static const bool started = [] {
        State& s = state();
        const sigset_t set = stopSignals();
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        if (::pipe2(s.wake, O_CLOEXEC) != 0) s.wake[0] = s.wake[1] = -1;
        s.terminal = ::isatty(0) && ::tcgetattr(0, &s.settings) == 0;
        std::thread(takeSignals).detach();
        return true;
    }();
    (void)started;
}

int interruption() { return state().signal.load(); }

int interruptDescriptor() { return state().wake[0]; }

void endIfInterrupted() {
    if (const int sig = interruption()) {
        std::fflush(nullptr);
        removeFolders();
        dieBy(sig);
    }
}

void forgetOnInterrupt(const std::string& folder) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    s.folders.erase(folder);
}

std::string makeFolderRemovedOnInterrupt(std::string pattern) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.mutex);
    if (!::mkdtemp(pattern.data())) return {};
    s.folders.insert(pattern);
    return pattern;
}

std::optional<std::string> readLineOrInterrupt(int fd, std::string& pending) {
    for (;;) {
        if (interruption()) return std::nullopt;
        if (auto newline = pending.find('\n'); newline != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return line;
        }
        pollfd wait[2] = {{fd, POLLIN, 0}, {interruptDescriptor(), POLLIN, 0}};
        if (::poll(wait, wait[1].fd < 0 ? 1 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (wait[1].revents) continue;  // asked to stop: seen at the top
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            if (pending.empty()) return std::nullopt;
            std::string last = std::move(pending);
            pending.clear();
            return last;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace brimlet
