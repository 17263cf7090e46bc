#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "brimlet/commands.h"
#include "brimlet/embedded_cloud.h"
#include "brimlet/interrupt.h"
#include "brimlet/session.h"
#include "automation/script.h"

namespace brimlet {

namespace {

// The script's lines one at a time as the script asks for them, ending
// early once an interrupt asked the command to stop. What the lines so far
// printed is flushed before waiting for the next, as a terminal would.
class InterruptibleLines : public std::streambuf {
public:
    InterruptibleLines(int fd, std::ostream& out) : fd_(fd), out_(out) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        out_.flush();
        auto line = readLineOrInterrupt(fd_, pending_);
        if (!line) return traits_type::eof();
        line_ = std::move(*line) + "\n";
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    std::ostream& out_;
    std::string pending_, line_;
};

}  // namespace

// Runs a script of user actions against a fresh device root and the
// embedded cloud (or the cloud a settings file names); the first failing
// line stops it with its number and why.
int cmdRun(const ArgList& given) {
    catchInterrupts();
    ArgList args = given;
    auto cloud = takeCloudOptions(args);
    if (!cloud || args.size() != 1 || args[0].rfind("--", 0) == 0) {
        if (!cloud) std::fprintf(stderr, "brimlet run: %s\n", cloud.error().message().c_str());
        else if (args.size() == 1) std::fprintf(stderr, "brimlet run: unknown option '%s'\n", args[0].c_str());
        std::fprintf(stderr, "usage: brimlet run %s SCRIPT\n", kCloudOptionsUsage);
        return 2;
    }
    const int fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "brimlet run: cannot read %s\n", args[0].c_str());
        return 2;
    }
    if (auto started = startCloud(*cloud); !started) {
        std::fprintf(stderr, "brimlet run: %s\n", started.error().message().c_str());
        ::close(fd);
        return 1;
    }
    beginSession();
    InterruptibleLines lines(fd, std::cout);
    std::istream in(&lines);
    automation::Script script;
    int status = script.run(in, std::cout, std::cerr);
    std::cout.flush();
    endSession();
    ::close(fd);
    endIfInterrupted();
    return status;
}

}  // namespace brimlet
