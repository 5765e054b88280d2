/*
 * Takes and probes flock-based locks on files in a per-user or system run directory. The
 * constructor and heldByAnyProcess() both build the path from lockDirectory(), so they meet only
 * if the environment gives both the same directory. The descriptor in fd_ carries the lock, and
 * closing it lets go.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_trust.h"
#include "platform/system.h"

namespace cna {

namespace platform {
namespace {

bool ensurePrivateDirectory(const std::string& dir, mode_t mode) {
    // A directory that already exists is fine here; the check below decides for old and new alike.
    // mkdir makes only the last path component.
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
    return isTrustedDirectory(dir);
}

}  // namespace

std::string NamedLock::lockDirectory() {
    if (auto overridden = environmentVariable("NETZELAPI_RUN_DIR"); overridden && !overridden->empty())
        return *overridden;
    if (::geteuid() == 0) return "/run/netzelapi";
    auto runtime = environmentVariable("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty() && isTrustedDirectory(*runtime)) return *runtime + "/netzelapi";
    return "/tmp/netzelapi-" + std::to_string(::geteuid());
}

NamedLock::NamedLock(std::string_view name, Hold hold) {
    std::string dir = lockDirectory();
    if (!ensurePrivateDirectory(dir, 0755)) {
        error_ = "lock directory " + dir + " is missing or not private";
        return;
    }
    path_ = dir + "/" + std::string(name);
    // O_NOFOLLOW makes the open fail when the lock file's name is a symbolic link.
    hostio::UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        error_ = "cannot open " + path_ + ": " + std::strerror(errno);
        return;
    }
    int operation = hold == Hold::Exclusive ? LOCK_EX : LOCK_SH;
    int result = 0;
    // A signal can interrupt the wait, which is then started again.
    while ((result = ::flock(fd.get(), operation)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        error_ = "cannot hold " + path_ + ": " + std::strerror(errno);
        return;
    }
    // Stored only once the lock is held, so valid() means held; on the earlier returns the local
    // descriptor closes itself.
    fd_ = std::move(fd);
}

bool NamedLock::heldByAnyProcess(std::string_view name) {
    std::string path = lockDirectory() + "/" + std::string(name);
    hostio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    // If the attempt succeeds, the lock is dropped again as `fd` closes. Only EWOULDBLOCK counts
    // as held.
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace platform

}  // namespace cna
