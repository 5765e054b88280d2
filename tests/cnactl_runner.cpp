/*
 * Starts cnactl with fork and execve in a temporary directory, its output redirected to files, and
 * reads those files once the child has ended. A Sandbox builds the arguments and environment and
 * spawns the child; run() reaps it at once, while start() hands it to a RunningCnactl, which owns
 * the pid until wait() or the destructor reaps it. HostCnactlTest puts --host and the saved
 * machine's directory in front, so save() comes before any run. Runs of one sandbox share
 * stderr.txt and normally stdout.txt, so two children must not overlap there.
 */
#include "cnactl_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "host/faults.h"
#include "support/test_env.h"

extern char** environ;

namespace cnactltest {

// Has to be an absolute path: the child changes directory before execve(), which does not search
// PATH either.
std::string cnactlBinary() { return CNACTL_BINARY; }
std::string shippedDemoFile() { return CNACTL_SHIPPED_DEMO; }
std::string sourceDemoFile() { return CNACTL_SOURCE_DEMO; }

Sandbox::Sandbox() : dir_(testenv::makeTempDir("cnactl")) {
    if (::mkdir(tmpDir().c_str(), 0700) != 0) throw std::runtime_error("mkdir " + tmpDir());
}

namespace {

// Waits first and reads afterwards, since the files are complete only when the child has ended.
// Without `readOut` the result's `out` stays empty.
RunResult reap(pid_t child, const std::string& outPath, const std::string& errPath, bool readOut) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    // A child killed by SIGKILL (9) gives 137, the way a shell reports it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (readOut) result.out = testenv::readFile(outPath);
    result.err = testenv::readFile(errPath);
    return result;
}

}  // namespace

// The argument and environment lists are built before fork(), so the child has nothing left to
// allocate and goes through plain system calls to execve().
pid_t Sandbox::spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                     const std::string& outPath, bool truncate, bool ownGroup) const {
    const std::string errPath = dir_ + "/stderr.txt";

    // A variable given in `extraEnv` replaces the inherited one.
    auto given = [&](const std::string& entry) {
        // The '=' belongs to the name, so that an extra HOMEDIR=/x does not replace an inherited
        // HOME=/root.
        std::string name = entry.substr(0, entry.find('=') + 1);
        for (const auto& extra : extraEnv)
            if (extra.rfind(name, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (text.rfind("TMPDIR=", 0) == 0 || text.rfind("NETZELAPI_PROPERTIES_FILE=", 0) == 0 || given(text)) continue;
        env.push_back(text);
    }
    env.push_back("TMPDIR=" + tmpDir());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());

    std::vector<std::string> argv{cnactlBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvPointers;
    for (auto& arg : argv) argvPointers.push_back(arg.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (auto& entry : env) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (ownGroup) ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit() rather than exit(): the child holds a copy of the test's unflushed output and
        // exit handlers, which must not run twice. A failed setup or execve() shows up as exit
        // status 127.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir_.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        ::_exit(127);
    }
    return child;
}

RunResult Sandbox::run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                       const std::string& stdoutPath) const {
    const std::string outPath = stdoutPath.empty() ? dir_ + "/stdout.txt" : stdoutPath;
    pid_t child = spawn(args, extraEnv, outPath, stdoutPath.empty());
    return reap(child, outPath, dir_ + "/stderr.txt", stdoutPath.empty());
}

RunningCnactl Sandbox::start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                             bool ownGroup) const {
    const std::string outPath = dir_ + "/stdout.txt";
    pid_t child = spawn(args, extraEnv, outPath, true, ownGroup);
    // Also here, so that the group is there before the caller signals it.
    if (ownGroup) ::setpgid(child, child);
    return RunningCnactl(child, outPath, dir_ + "/stderr.txt");
}

RunningCnactl::RunningCnactl(pid_t pid, std::string outPath, std::string errPath)
    : pid_(pid), outPath_(std::move(outPath)), errPath_(std::move(errPath)) {}

// The source is left with pid 0, so its destructor neither kills nor reaps the child that now
// belongs here.
RunningCnactl::RunningCnactl(RunningCnactl&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), outPath_(std::move(other.outPath_)), errPath_(std::move(other.errPath_)) {}

RunningCnactl::~RunningCnactl() {
    // 0 means moved from or already waited for. Otherwise the kill comes before the reaping, which
    // would block on a child that runs on.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    reap(pid_, outPath_, errPath_, false);
}

bool RunningCnactl::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (testenv::readFile(outPath_).find(text) != std::string::npos) return true;
        if (pid_ <= 0 || std::chrono::steady_clock::now() >= until) return false;
        // Ended (left unreaped for wait()): what it printed is all there is.
        siginfo_t info{};
        // WNOWAIT keeps the exit status for wait(), and si_pid stays 0 while the child runs. The
        // file is read once more because the text may have come between the last look and the end.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            return testenv::readFile(outPath_).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void RunningCnactl::signal(int signalNumber) const {
    // kill() with pid 0 would signal the test's own process group.
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

void RunningCnactl::signalGroup(int signalNumber) const {
    if (pid_ > 0) ::kill(-pid_, signalNumber);
}

RunResult RunningCnactl::wait() {
    // The pid is cleared as it is handed to reap(), so a second call throws and the destructor
    // does nothing.
    if (pid_ <= 0) throw std::runtime_error("cnactl was waited for already");
    return reap(std::exchange(pid_, 0), outPath_, errPath_, true);
}

std::vector<std::string> Sandbox::leftovers() const {
    std::vector<std::string> names;
    DIR* directory = ::opendir(tmpDir().c_str());
    if (directory == nullptr) return names;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    return names;
}

std::string HostCnactlTest::describe(const RunResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

std::vector<std::string> HostCnactlTest::withHost(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--host", dir});
    return args;
}

RunResult HostCnactlTest::run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) const {
    return sandbox.run(withHost(args), extraEnv);
}

nlohmann::json HostCnactlTest::json(std::vector<std::string> args) const {
    args.insert(args.begin(), "-j");
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    // Parsing without exceptions: bad output gives a discarded value, and the exit code failure
    // above is still reported.
    return nlohmann::json::parse(r.out, nullptr, false);
}

void HostCnactlTest::fault(const std::string& address, const std::string& value) const {
    // A failed ASSERT leaves only this lambda, not fault() or the test, but the failure is
    // recorded.
    testenv::updateHost(dir, [&](sim::Host& host) {
        std::string error;
        sim::FaultKey key;
        ASSERT_TRUE(sim::Faults::parseKey(address, &key, &error)) << error;
        ASSERT_TRUE(host.faults.set(key, value, &error)) << error;
    });
}

}  // namespace cnactltest
