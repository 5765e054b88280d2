/*
 * Asks the operating system about the running process, except that the system directory and, with
 * NETZELAPI_HOST set, the version come from os_facts.
 */
#include "platform/system.h"

#include "platform/os_facts.h"

#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace cna {

namespace platform {

uint32_t processId() { return static_cast<uint32_t>(::getpid()); }

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied, because a later change of the environment can invalidate the pointer from getenv.
    return std::string(value);
}

std::string executablePath() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, static_cast<size_t>(length));
}

// The simulated machine's system directory when NETZELAPI_HOST names one.
std::string systemDirectory() { return os::systemDirectory(); }

OsVersion osVersion() {
    // A simulated machine answers with its own version.
    if (auto host = environmentVariable("NETZELAPI_HOST"); host && !host->empty()) {
        os::Version simulated = os::version();
        return {simulated.major, simulated.minor, simulated.build};
    }
    OsVersion version;
    struct utsname names {};
    if (::uname(&names) != 0) return version;
    unsigned major = 0, minor = 0, build = 0;
    // One number is enough: "5.15.0-91-generic" gives 5.15.0 and "6.1" gives 6.1.0. Without a
    // leading number the version stays 0.0.0.
    if (std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build) >= 1) {
        version.major = major;
        version.minor = minor;
        version.build = build;
    }
    return version;
}

void terminateProcess(int pid) {
    // kill would take 0 as the caller's own process group and -1 as every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::usleep(50 * 1000);
    ::kill(pid, SIGKILL);
}

}  // namespace platform

}  // namespace cna
