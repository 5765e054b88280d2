// Finding the driver's tools and running them: the tool search, the command
// runner and the scan of a run's output.
//
// A run's standard output is captured in memory, one private buffer per
// run, so concurrent runs of one tool never see each other's answers and
// nothing is written to the current directory. The command is an argument
// vector handed to the system as it is; no shell ever parses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cna {

// Searches the executable's directory, then the system directory, for the
// tool `toolName`; 0 with the full path in `utilPath`, 2 when the path does
// not fit, 5 when no acceptable file was found.
uint32_t getDriverUtilPath(const char* toolName, char* utilPath, uint32_t utilPathSize);

// What the long form of the runner reports about its child.
struct ToolProcessInfo {
    int processId = 0;  // the child's pid; it has been reaped on return
    int exitCode = -1;  // -1 when it did not exit by itself
};

// Lets another thread end a run early (a port test being destroyed). The
// runner signals only its own child, and only before reaping it.
struct ToolRunControl {
    std::atomic<bool> stop{false};
    std::atomic<int> runningPid{0};
};

// Runs `argv` (argv[0] the tool's full path) hidden, with its output in
// `output`. 0 when the tool ran and ended by itself (its exit code is only
// logged), 14 when it could not be started, was killed by a signal, or ran
// past the time-out; `output` then holds whatever arrived before.
uint32_t executeCommand(const std::vector<std::string>& argv, std::string* output, ToolProcessInfo* info,
                        ToolRunControl* control = nullptr);
uint32_t executeCommand(const std::vector<std::string>& argv, std::string* output);

// Runs started so far in this process, for measurements.
uint64_t toolRunCount();

// The time-out of one run, in milliseconds (300 s after the time scale).
uint32_t toolRunTimeoutMs();

// Commands that change a port or a team make the driver restart the port;
// they are serialised per tool. Reads and diagnostics take no lock.
std::mutex& toolChangeMutex(std::string_view toolName);

enum class ToolCommandKind { Read, Change };

// Finds `toolName`, runs it with `args` and captures its output: the status
// of the search (2, 5) or of the run (0, 14).
uint32_t runDriverTool(const char* toolName, const std::vector<std::string>& args, ToolCommandKind kind,
                       std::string* output);

// Calls `rule` on each line of a tool's output until it returns true; true
// when it did. A line ends at a line feed; one carriage return before it
// is dropped; a line is at most 1023 characters, and the rest of a longer
// line is skipped as part of the same line.
bool scanToolOutput(std::string_view output, const std::function<bool(std::string_view line)>& rule);

constexpr size_t kToolLineMax = 1023;

}  // namespace cna
