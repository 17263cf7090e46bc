#pragma once
// What a wait for transfers shows while they run: on a terminal one line
// per transfer redrawn in place (progress_line.h), otherwise a line per
// quarter done, "NAME: 25%". The rate counts on the wall clock from when
// the report first saw the transfer.
#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "objc/value.h"

namespace brimlet {

struct TransferState {
    objc::Value transfer;  // held, so that no later transfer takes its address
    std::string name;
    std::uint64_t done = 0, total = 0;  // total 0: not known
};

class TransferReport {
public:
    TransferReport(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    ~TransferReport();
    void update(const std::vector<TransferState>& running);

private:
    void draw(const TransferState& t);
    struct Start {
        std::chrono::steady_clock::time_point at;
        std::uint64_t done;
        objc::Value held;
    };
    std::ostream& out_;
    bool terminal_;
    bool drawn_ = false;
    std::map<std::string, int> quarters_;
    std::map<const objc::Object*, Start> starts_;
    std::chrono::steady_clock::time_point lastDrawing_;
};

}  // namespace brimlet
