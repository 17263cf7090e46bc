#pragma once
// Runs a built program in a fresh process and collects what it printed.
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});

// `brimlet run` of a script holding `text`, written to a temporary file
// named after `name` and removed once the run is over.
RunResult runBrimletScript(const std::string& name, const std::string& text);

// The folder of the built programs (beside the brimlet command).
std::string buildFolder();

}  // namespace testing_support
