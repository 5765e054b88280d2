#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "hostio/unique_fd.h"

extern char** environ;

namespace cna {

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Output past this is read and dropped, so a runaway child cannot exhaust
// the caller's memory; no tool answer comes near it.
constexpr size_t kMaxCapturedBytes = 16u << 20;
// How often a run with a stop flag looks at it.
constexpr int kStopPollMs = 20;

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // stdin and stderr on /dev/null, stdout the pipe. The pipe's ends are
    // close-on-exec, so only the duplicate on fd 1 reaches the child.
    int prepare(int writeEnd) {
        if (!ok_) return ENOMEM;
        int rc = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions_, writeEnd, 1);
        if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        return rc;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

bool reapNow(pid_t pid, int* status) {
    for (;;) {
        pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

void reapBlocking(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// SIGTERM, a grace period, then SIGKILL; the child is reaped either way.
int endChild(pid_t pid, uint32_t graceMs) {
    int status = 0;
    ::kill(pid, SIGTERM);
    auto until = Clock::now() + std::chrono::milliseconds(graceMs);
    while (Clock::now() < until) {
        if (reapNow(pid, &status)) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (reapNow(pid, &status)) return status;
    ::kill(pid, SIGKILL);
    reapBlocking(pid, &status);
    return status;
}

// Waits for a child that has closed its output but may not have exited,
// for at most `waitMs` (negative: without bound). False when it is still
// running then.
bool reapWithin(pid_t pid, int waitMs, int* status) {
    if (reapNow(pid, status)) return true;
    if (waitMs < 0) {
        reapBlocking(pid, status);
        return true;
    }
    hostio::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidFd.get() >= 0) {
        struct pollfd p {
            pidFd.get(), POLLIN, 0
        };
        while (::poll(&p, 1, waitMs) < 0 && errno == EINTR) {
        }
        return reapNow(pid, status);
    }
    auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < until) {
        if (reapNow(pid, status)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return reapNow(pid, status);
}

int remainingMs(const ProcessOptions& options, Clock::time_point deadline) {
    if (options.timeoutMs == 0) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

enum class ReadEnd { Eof, TimedOut, Stopped };

// Copies the pipe into `out` until the child closes it, the deadline
// passes or the stop flag is raised.
ReadEnd capture(int fd, const ProcessOptions& options, Clock::time_point deadline, std::string* out) {
    char buffer[4096];
    for (;;) {
        if (options.stop != nullptr && options.stop->load()) return ReadEnd::Stopped;
        int wait = remainingMs(options, deadline);
        if (wait == 0) return ReadEnd::TimedOut;
        if (options.stop != nullptr && (wait < 0 || wait > kStopPollMs)) wait = kStopPollMs;
        struct pollfd p {
            fd, POLLIN, 0
        };
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) return ReadEnd::Eof;
        if (ready <= 0) continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return ReadEnd::Eof;
        size_t room = kMaxCapturedBytes - out->size();
        out->append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
    }
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = ENOENT;
        return result;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.outcome = ProcessOutcome::PipeFailed;
        result.error = errno;
        return result;
    }
    hostio::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    SpawnActions actions;
    int rc = actions.prepare(writeEnd.get());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (rc == 0) rc = ::posix_spawn(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    writeEnd.reset();
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    result.processId = pid;
    if (options.runningPid != nullptr) options.runningPid->store(pid);
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    ReadEnd end = capture(readEnd.get(), options, deadline, &result.output);
    readEnd.reset();
    int status = 0;
    if (end == ReadEnd::Eof && !reapWithin(pid, remainingMs(options, deadline), &status)) end = ReadEnd::TimedOut;
    if (end != ReadEnd::Eof) status = endChild(pid, options.graceMs);
    if (options.runningPid != nullptr) options.runningPid->store(0);
    if (end == ReadEnd::TimedOut) {
        result.outcome = ProcessOutcome::TimedOut;
    } else if (end == ReadEnd::Stopped) {
        result.outcome = ProcessOutcome::Stopped;
    } else if (WIFEXITED(status)) {
        result.outcome = ProcessOutcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.outcome = ProcessOutcome::Signalled;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

}  // namespace platform

}  // namespace cna
