// Runs the built cnactl as a child process, the way a user's shell would,
// and captures what it prints.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/host_builder.h"

namespace cnactltest {

struct RunResult {
    int exitCode = -1;  // 128 + signal number when the child was killed
    std::string out;
    std::string err;
};

// A cnactl started and not yet waited for; killed and reaped if the test
// lets it go without waiting.
class RunningCnactl {
public:
    RunningCnactl(pid_t pid, std::string outPath, std::string errPath);
    ~RunningCnactl();
    RunningCnactl(RunningCnactl&& other) noexcept;
    RunningCnactl(const RunningCnactl&) = delete;
    RunningCnactl& operator=(const RunningCnactl&) = delete;
    RunningCnactl& operator=(RunningCnactl&&) = delete;

    // Whether its stdout holds `text` within `timeout` (false at once when
    // it has ended without).
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    void signal(int signalNumber) const;
    // To its whole process group, as a terminal sends Ctrl-C (see
    // Sandbox::start's `ownGroup`).
    void signalGroup(int signalNumber) const;
    RunResult wait();

private:
    pid_t pid_;
    std::string outPath_;
    std::string errPath_;
};

// A private work area: the child runs with it as current directory and
// with TMPDIR set to its "tmp" subdirectory, so that a test can see what
// cnactl left behind.
class Sandbox {
public:
    Sandbox();
    const std::string& dir() const { return dir_; }
    std::string tmpDir() const { return dir_ + "/tmp"; }

    // `stdoutPath`: where the child's stdout goes instead of a file that is
    // read back (for /dev/full).
    RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                  const std::string& stdoutPath = {}) const;

    // The same, not waited for; `ownGroup` puts it in a process group of
    // its own, as a shell puts a foreground job.
    RunningCnactl start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                        bool ownGroup = false) const;

    // Entries left in tmpDir().
    std::vector<std::string> leftovers() const;

private:
    pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                const std::string& outPath, bool truncate, bool ownGroup = false) const;

    std::string dir_;
};

// cnactl run against a simulated machine: a test fills `machine`, save()s
// it, and every run names that directory with --host.
class HostCnactlTest : public ::testing::Test {
protected:
    // Exit code and both outputs, for a failure message.
    static std::string describe(const RunResult& r);

    void save() { dir = machine.save(); }

    std::vector<std::string> withHost(std::vector<std::string> args) const;
    // With the pauses scaled away unless `extraEnv` says otherwise.
    RunResult run(const std::vector<std::string>& args,
                  const std::vector<std::string>& extraEnv = {"NETZELAPI_TIME_SCALE=0"}) const;
    // The stdout of a -j run that has to succeed.
    nlohmann::json json(std::vector<std::string> args) const;
    // Set on the saved machine, for the runs after it.
    void fault(const std::string& address, const std::string& value) const;

    testenv::Host machine;
    std::string dir;
    Sandbox sandbox;
};

std::string cnactlBinary();
std::string shippedDemoFile();  // the copy next to the built cnactl
std::string sourceDemoFile();   // demo/agent.properties in the source tree

}  // namespace cnactltest
