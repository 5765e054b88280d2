// A machine-wide exclusive lock: a lock file in the directory of the named
// locks (NamedLock::lockDirectory), held with an exclusive flock while the
// object lives. Another holder, in this process or another, makes the
// constructor wait. The lock goes with the descriptor, so a process that
// dies releases it.
#pragma once

#include <string>
#include <string_view>

#include "hostio/unique_fd.h"

namespace cna {

namespace platform {

class ExclusiveLock {
public:
    // `name` is a file name (no "/"); waits until the lock is held. On
    // failure held() is false and error() says why.
    explicit ExclusiveLock(std::string_view name);
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    bool held() const { return fd_.valid(); }
    const std::string& error() const { return error_; }

private:
    hostio::UniqueFd fd_;
    std::string error_;
};

}  // namespace platform

}  // namespace cna
