#include "support/subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/fd_io.h"

extern char** environ;

namespace testing_support {

namespace {
std::string slurp(const std::string& path) { return foundation::readWholeFile(path).valueOr(""); }
}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    RunResult r;
    char outName[] = "/tmp/brimlet-test-out-XXXXXX";
    char errName[] = "/tmp/brimlet-test-err-XXXXXX";
    int out = ::mkstemp(outName), err = ::mkstemp(errName);
    if (out < 0 || err < 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    // An empty input, so a program that reads it sees the end of file instead of waiting for a
    // terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv and envp hold pointers into argStore and envStore, so each store is complete before the
    // first pointer is taken; growing it later could move the strings.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program ended by a signal has no exit status and is reported as -1.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(out);
    ::close(err);
    r.out = slurp(outName);
    r.err = slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return r;
}

std::string buildFolder() { return std::filesystem::path(BRIMLET_TOOL_PATH).parent_path().string(); }

RunResult runBrimletScript(const std::string& name, const std::string& text) {
    const std::filesystem::path script = std::filesystem::temp_directory_path() /
                                         ("brimlet-script-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(script) << text;
    RunResult r = runProgram(BRIMLET_TOOL_PATH, {"run", script.string()});
    std::filesystem::remove(script);
    return r;
}

}  // namespace testing_support
