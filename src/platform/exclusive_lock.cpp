/*
 * Takes the lock in steps, each storing its reason in error_ on failure; fd_ is set last, so
 * held() is true only once the flock is in place.
 */
#include "platform/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_trust.h"
#include "platform/named_lock.h"

namespace cna {

namespace platform {

ExclusiveLock::ExclusiveLock(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        error_ = "not a lock file name";
        return;
    }
    std::string dir = NamedLock::lockDirectory();
    // An existing directory is fine for mkdir, so the ownership check runs in both cases.
    if ((::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) || !isTrustedDirectory(dir)) {
        error_ = "lock directory " + dir + " is missing or not private";
        return;
    }
    std::string path = dir + "/" + std::string(name);
    hostio::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    int rc = 0;
    // A signal can interrupt the wait; only EINTR repeats it.
    while ((rc = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        error_ = "cannot hold " + path + ": " + std::strerror(errno);
        return;
    }
    // The flock lasts until this descriptor closes, so it moves into the member.
    fd_ = std::move(fd);
}

}  // namespace platform

}  // namespace cna
