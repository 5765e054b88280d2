// Runs the built cnactl as a child process, the way a user's shell would,
// and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace cnactltest {

struct RunResult {
    int exitCode = -1;  // 128 + signal number when the child was killed
    std::string out;
    std::string err;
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

    // Entries left in tmpDir().
    std::vector<std::string> leftovers() const;

private:
    std::string dir_;
};

std::string cnactlBinary();
std::string shippedDemoFile();  // the copy next to the built cnactl
std::string sourceDemoFile();   // demo/agent.properties in the source tree

}  // namespace cnactltest
