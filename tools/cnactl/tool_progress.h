// What a long change is doing, on stderr while it runs: the library runs
// driver tools and pauses between them for many seconds, and says which
// tool command it runs only in its event log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "log_tap.h"

namespace cnactl {

// One event log line as the user is told it: "creating team 1 ...", or
// nothing for a line that tells him nothing.
struct ToolStep {
    std::string text;
    // What a tool answered ("tvvt.exe answered Error 0x57"), for the
    // message of a failure; such a step is shown also on a terminal.
    std::string answer = {};
};
using StepReader = std::function<std::optional<ToolStep>(const std::string& logLine)>;

// While it lives, the tool steps of the change follow each other on
// stderr: one line each when stderr is no terminal, one rewritten line
// with a spinner and the seconds spent on the step when it is.
class ToolProgress {
public:
    // `what`: the whole change, shown on a terminal until the first step
    // ("creating the team").
    ToolProgress(std::string what, StepReader reader);
    ~ToolProgress();
    ToolProgress(const ToolProgress&) = delete;
    ToolProgress& operator=(const ToolProgress&) = delete;

    // Ends the following: the steps not yet shown are shown, the terminal
    // line is erased and the event log is the user's again.
    void finish();

    // The last tool answer of the change ("tvvt.exe answered Error 0x57"),
    // for the message of a failure; empty when none was logged.
    const std::string& lastAnswer() const { return lastAnswer_; }

private:
    void follow();
    void take();  // reads the new log lines and shows their steps
    void draw();  // the terminal line, with mutex_ held

    std::string what_;
    StepReader reader_;
    LogTap tap_;
    bool terminal_ = false;
    std::mutex mutex_;
    std::string current_;
    std::chrono::steady_clock::time_point stepStart_;
    size_t drawn_ = 0;
    unsigned frame_ = 0;
    std::string lastAnswer_;
    std::condition_variable wake_;
    bool stop_ = false;  // with mutex_ held
    std::thread thread_;
    bool finished_ = false;
};

// The teaming tool's commands and answers, from the event log.
std::optional<ToolStep> teamingToolStep(const std::string& logLine);

}  // namespace cnactl
