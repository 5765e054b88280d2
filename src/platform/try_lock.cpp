/*
 * Takes the lock entirely in the constructor: prepare the directory, open or create the lock file,
 * then try one non-blocking flock. The state starts as Unavailable, so each early return only has
 * to record an error or switch to Busy.
 */
#include "platform/try_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file_trust.h"
#include "platform/named_lock.h"

namespace cna {

namespace platform {

TryNamedLock::TryNamedLock(std::string_view name) {
    std::string dir = NamedLock::lockDirectory();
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
    int rc;
    // Only a signal interruption is retried; a lock held elsewhere ends the loop at once with
    // EWOULDBLOCK.
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            state_ = State::Busy;
        } else {
            error_ = "cannot lock " + path + ": " + std::strerror(errno);
        }
        return;
    }
    // The descriptor moves into the member because the flock lasts only while that open file stays
    // open.
    fd_ = std::move(fd);
    state_ = State::Held;
}

}  // namespace platform

}  // namespace cna
