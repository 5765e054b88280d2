#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cna {

namespace platform {
namespace {

// A directory is trusted when it is ours (or root's) and nobody else can
// replace entries in it.
bool trustedDirectory(const std::string& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ensurePrivateDirectory(const std::string& dir, mode_t mode) {
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
    return trustedDirectory(dir);
}

}  // namespace

std::string NamedLock::lockDirectory() {
    if (const char* overridden = std::getenv("NETZELAPI_RUN_DIR"); overridden && *overridden) return overridden;
    if (::geteuid() == 0) return "/run/netzelapi";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && trustedDirectory(runtime))
        return std::string(runtime) + "/netzelapi";
    return "/tmp/netzelapi-" + std::to_string(::geteuid());
}

NamedLock::NamedLock(std::string_view name) {
    std::string dir = lockDirectory();
    if (!ensurePrivateDirectory(dir, 0755)) {
        error_ = "lock directory " + dir + " is missing or not private";
        return;
    }
    path_ = dir + "/" + std::string(name);
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = "cannot open " + path_ + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_SH) != 0) {
        error_ = "cannot hold " + path_ + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

NamedLock::~NamedLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool NamedLock::heldByAnyProcess(std::string_view name) {
    std::string path = lockDirectory() + "/" + std::string(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace platform

}  // namespace cna
