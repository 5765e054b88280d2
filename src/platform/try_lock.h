// A machine-wide lock taken without waiting: an exclusive flock on a lock
// file in the directory of the machine's named locks, held for as long as
// the object lives. Another open of the same file, in this process or any
// other, finds it busy.
#pragma once

#include <string>
#include <string_view>

#include "hostio/unique_fd.h"

namespace cna {

namespace platform {

class TryNamedLock {
public:
    enum class State {
        Held,
        Busy,         // another holder has it
        Unavailable,  // the lock file cannot be made or opened; error() says why
    };

    explicit TryNamedLock(std::string_view name);
    TryNamedLock(const TryNamedLock&) = delete;
    TryNamedLock& operator=(const TryNamedLock&) = delete;

    State state() const { return state_; }
    const std::string& error() const { return error_; }

private:
    hostio::UniqueFd fd_;
    State state_ = State::Unavailable;
    std::string error_;
};

}  // namespace platform

}  // namespace cna
