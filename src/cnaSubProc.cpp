/*
 * Finds a driver tool in one of two directories, runs it as a child process and turns the outcome
 * into a status, with the captured output for the caller. runDriverTool joins the steps:
 * getDriverUtilPath probes the directories through tryDirectory, executeCommand hands the argument
 * vector to platform::runProcess, and runOutcomeStatus maps the result. Commands that change
 * something hold their tool's mutex for the whole run, while reads go straight through. The
 * captured text can then be walked line by line with scanToolOutput. Threads share the run counter
 * and the per-tool mutexes.
 */
#include "cnaSubProc.h"

#include <cstdio>
#include <cstring>

#include "eventLog.h"
#include "globals.h"
#include "netzelapi.h"
#include "platform/clock.h"
#include "platform/file_trust.h"
#include "platform/process.h"

namespace cna {

namespace {

constexpr size_t kCandidateSize = 2048;
constexpr uint32_t kRunTimeoutMs = 300000;

// Presence is tested by opening the file for reading, so a file the process cannot read counts as
// absent. The "e" in the mode sets close-on-exec, which keeps a child started by another thread at
// that moment from inheriting the descriptor.
bool probeOpens(const char* candidate) {
    std::FILE* file = std::fopen(candidate, "re");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// TooSmall is kept apart from Absent because it ends the search: the tool was found, so the second
// directory is not tried.
enum class Probe { Absent, Found, TooSmall };

Probe tryDirectory(const char* directory, const char* toolName, char* utilPath, uint32_t utilPathSize) {
    char candidate[kCandidateSize];
    std::memset(candidate, 0, sizeof candidate);
    std::snprintf(candidate, sizeof candidate, "%s/%s", directory, toolName);
    LOG_DEBUG("testPath: %s", candidate);
    if (!probeOpens(candidate)) return Probe::Absent;
    // A tool runs with the caller's rights, so a file that someone else could
    // have put there or changed is not run.
    if (const char* fault = platform::untrustedProgramReason(candidate)) {
        LOG_ERROR("getDriverUtilPath: refusing %s: %s", candidate, fault);
        return Probe::Absent;
    }
    // The length leaves out the NUL, so the test is >= and not >: a path of 1023 characters fits a
    // buffer of 1024, one of 1024 does not.
    if (std::strlen(candidate) >= utilPathSize) {
        LOG_ERROR("getDriverUtilPath: utilPath buffer too small, %d", static_cast<int>(utilPathSize));
        return Probe::TooSmall;
    }
    std::memcpy(utilPath, candidate, std::strlen(candidate) + 1);
    return Probe::Found;
}

// For log lines and not for running: arguments are joined by single spaces without quoting, so one
// that contains a space cannot be told from two.
std::string commandText(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

// A non-zero exit code still yields CNA_STATUS_OK, so a caller that must know whether the tool
// succeeded has to read its output or the exit code in ToolProcessInfo.
uint32_t runOutcomeStatus(const platform::ProcessResult& run, const std::string& command) {
    switch (run.outcome) {
    case platform::ProcessOutcome::Exited:
        if (run.exitCode != 0) LOG_WARNING("executeCommand: %s exited with code %d", command.c_str(), run.exitCode);
        return CNA_STATUS_OK;
    case platform::ProcessOutcome::PipeFailed:
        LOG_ERROR("executeCommand: CreatePipe() failed with error %d", run.error);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    case platform::ProcessOutcome::SpawnFailed:
        LOG_ERROR("executeCommand: CreateProcess(%s) failed with error %d", command.c_str(), run.error);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    case platform::ProcessOutcome::Signalled:
        LOG_ERROR("executeCommand: %s ended by signal %d", command.c_str(), run.signal);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    case platform::ProcessOutcome::TimedOut:
        LOG_ERROR("executeCommand: %s did not end within %u ms and was stopped", command.c_str(), toolRunTimeoutMs());
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    case platform::ProcessOutcome::Stopped:
        LOG_INFO("executeCommand: %s was stopped", command.c_str());
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    return CNA_STATUS_SYSTEM_CALL_FAILED;
}

}  // namespace

uint32_t getDriverUtilPath(const char* toolName, char* utilPath, uint32_t utilPathSize) {
    if (toolName == nullptr || utilPath == nullptr || utilPathSize == 0) return CNA_STATUS_INVALID_PARAMETER;
    // The executable's directory wins when both hold the tool. A file refused there is reported as
    // Absent, so the search goes on to the system directory.
    Probe first = tryDirectory(gExecutableDirectory, toolName, utilPath, utilPathSize);
    if (first == Probe::Found) return CNA_STATUS_OK;
    if (first == Probe::TooSmall) return CNA_STATUS_BUFFER_TOO_SMALL;
    LOG_ERROR("getDriverUtilPath: 1st attempt - unable to open driver I/F app:");
    Probe second = tryDirectory(gSystemDirectory, toolName, utilPath, utilPathSize);
    if (second == Probe::Found) return CNA_STATUS_OK;
    if (second == Probe::TooSmall) return CNA_STATUS_BUFFER_TOO_SMALL;
    LOG_ERROR("getDriverUtilPath: 2nd attempt - unable to open driver I/F app:");
    return CNA_STATUS_NOT_FOUND;
}

uint32_t toolRunTimeoutMs() {
    // A scale of 0 removes pauses, not the bound: a zero time-out would
    // end every run at once.
    if (platform::timeScale() <= 0.0) return kRunTimeoutMs;
    uint32_t scaled = platform::scaledMilliseconds(kRunTimeoutMs);
    // A small positive scale can still bring the product down to 0, so 1 ms is the least that is
    // returned.
    return scaled == 0 ? 1 : scaled;
}

namespace {

std::atomic<uint64_t> gToolRuns{0};

}  // namespace

uint64_t toolRunCount() { return gToolRuns.load(std::memory_order_relaxed); }

uint32_t executeCommand(const std::vector<std::string>& argv, std::string* output, ToolProcessInfo* info,
                        ToolRunControl* control) {
    // Counted before the start, so runs that fail to start are included. Relaxed order is enough
    // because the counter guards no other data.
    gToolRuns.fetch_add(1, std::memory_order_relaxed);
    std::string command = commandText(argv);
    LOG_INFO("executeCommand: %s", command.c_str());
    platform::ProcessOptions options;
    options.timeoutMs = toolRunTimeoutMs();
    options.graceMs = platform::timeScale() <= 0.0 ? 2000 : platform::scaledMilliseconds(2000);
    // runProcess gets pointers into the caller's control, so another thread can set stop while
    // this one waits. The control has to outlive the call.
    if (control != nullptr) {
        options.stop = &control->stop;
        options.runningPid = &control->runningPid;
    }
    platform::ProcessResult run = platform::runProcess(argv, options);
    if (info != nullptr) {
        info->processId = run.processId;
        info->exitCode = run.outcome == platform::ProcessOutcome::Exited ? run.exitCode : -1;
    }
    // Moved out before the status is worked out, so output that arrived before a failure reaches
    // the caller too. It replaces the old contents of *output, and runOutcomeStatus does not read
    // run.output.
    if (output != nullptr) *output = std::move(run.output);
    return runOutcomeStatus(run, command);
}

uint32_t executeCommand(const std::vector<std::string>& argv, std::string* output) {
    ToolProcessInfo info;
    return executeCommand(argv, output, &info);
}

// The mutexes are function-local statics, which C++ initialises once even when threads race to the
// first call. Names are compared exactly, so pass the bare tool name and not a path. Tools not
// named here share one mutex and wait for each other.
std::mutex& toolChangeMutex(std::string_view toolName) {
    static std::mutex nicTool;
    static std::mutex teamTool;
    static std::mutex otherTools;
    if (toolName == "tvnic.exe") return nicTool;
    if (toolName == "tvvt.exe") return teamTool;
    return otherTools;
}

uint32_t runDriverTool(const char* toolName, const std::vector<std::string>& args, ToolCommandKind kind,
                       std::string* output) {
    char path[1024];
    uint32_t status = getDriverUtilPath(toolName, path, sizeof path);
    if (status != CNA_STATUS_OK) return status;
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    // Reads return before the lock is taken. A change holds it until the child has ended, so a
    // second change to the same tool can wait as long as a full time-out.
    if (kind == ToolCommandKind::Read) return executeCommand(argv, output);
    std::lock_guard<std::mutex> lock(toolChangeMutex(toolName));
    return executeCommand(argv, output);
}

// Empty lines inside the output reach the rule, but a final line feed adds none: "a\r\n\nb\n"
// gives "a", "" and "b". The views point into the output, so a rule that keeps text must copy it.
bool scanToolOutput(std::string_view output, const std::function<bool(std::string_view line)>& rule) {
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kToolLineMax) line = line.substr(0, kToolLineMax);
        if (rule(line)) return true;
        at = end + 1;
    }
    return false;
}

// Works before cnaLoadLibrary too: the directories are then empty and the
// probe looks at the root.
extern "C" CNA_EXPORT uint32_t cnaGetDriverUtilPath(const char* toolName, char* utilPath, uint32_t utilPathSize) {
    // An exception must not leave a function with C linkage that C callers use, so whatever is
    // thrown becomes a status.
    try {
        return getDriverUtilPath(toolName, utilPath, utilPathSize);
    } catch (...) {
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
}

}  // namespace cna
