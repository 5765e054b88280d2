// Helpers of the properties tests: the event log captured in a file, and
// running a check as an unprivileged user (file permissions do not bind
// root).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace propstest {

using testenv::LogCapture;

constexpr uid_t kNobody = 65534;

inline bool runningAsRoot() { return ::geteuid() == 0; }

// Runs `check` in a child process that file permissions bind: as root the
// child takes the user and group `kNobody`. The check returns 0 for
// success or a number naming what failed.
inline int runUnprivileged(const std::function<int()>& check) {
    pid_t child = ::fork();
    if (child == 0) {
        if (runningAsRoot() && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Hands a file to the user that runUnprivileged runs as.
inline void giveToUnprivileged(const std::string& path) {
    if (runningAsRoot() && ::chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path;
}

// The inode of a file, to tell a replaced file from one overwritten.
inline ino_t inodeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

}  // namespace propstest
