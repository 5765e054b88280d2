#include "cnactl_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/test_env.h"

extern char** environ;

namespace cnactltest {

std::string cnactlBinary() { return CNACTL_BINARY; }
std::string shippedDemoFile() { return CNACTL_SHIPPED_DEMO; }
std::string sourceDemoFile() { return CNACTL_SOURCE_DEMO; }

Sandbox::Sandbox() : dir_(testenv::makeTempDir("cnactl")) {
    if (::mkdir(tmpDir().c_str(), 0700) != 0) throw std::runtime_error("mkdir " + tmpDir());
}

RunResult Sandbox::run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                       const std::string& stdoutPath) const {
    const std::string outPath = stdoutPath.empty() ? dir_ + "/stdout.txt" : stdoutPath;
    const std::string errPath = dir_ + "/stderr.txt";

    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (text.rfind("TMPDIR=", 0) == 0 || text.rfind("NETZELAPI_PROPERTIES_FILE=", 0) == 0) continue;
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
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | (stdoutPath.empty() ? O_TRUNC : 0), 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir_.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdoutPath.empty()) result.out = testenv::readFile(outPath);
    result.err = testenv::readFile(errPath);
    return result;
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

}  // namespace cnactltest
