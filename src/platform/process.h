// Running a helper program as a child process: started from an argument
// vector (never through a shell), its standard output captured in memory,
// its standard input and standard error on /dev/null, and always reaped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace cna {

namespace platform {

enum class ProcessOutcome {
    Exited,       // ran to its end; exitCode holds its status
    Signalled,    // ended by a signal it did not ask for; signal holds it
    TimedOut,     // ended by the runner when the time-out passed
    Stopped,      // ended by the runner because the caller asked it to stop
    PipeFailed,   // no pipe for its output; error holds errno
    SpawnFailed,  // could not be started; error holds errno
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::SpawnFailed;
    int exitCode = -1;
    int signal = 0;
    int error = 0;
    int processId = 0;
    std::string output;  // everything the child wrote to standard output
};

struct ProcessOptions {
    // 0: no time-out.
    uint32_t timeoutMs = 0;
    // Between SIGTERM and SIGKILL when the runner ends a child.
    uint32_t graceMs = 2000;
    // Set by another thread to end the child early. The runner owns the
    // child until it has reaped it, so it never signals a reused pid.
    const std::atomic<bool>* stop = nullptr;
    // Receives the child's pid while it runs, 0 once it has been reaped.
    std::atomic<int>* runningPid = nullptr;
};

// argv[0] is the program's absolute path. The caller's environment is passed
// on. Returns when the child has been reaped.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

}  // namespace platform

}  // namespace cna
