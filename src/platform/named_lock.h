// A machine-wide named lock: a lock file in a directory only its owner can
// change, held with a flock for as long as the object lives: shared by
// default, exclusive where one holder at a time must act.
#pragma once

#include <string>
#include <string_view>

#include "hostio/unique_fd.h"

namespace cna {

namespace platform {

class NamedLock {
public:
    enum class Hold { Shared, Exclusive };

    // Creates (or opens) the lock file for `name` and takes the hold,
    // waiting for it. On failure valid() is false and error() says why.
    explicit NamedLock(std::string_view name, Hold hold = Hold::Shared);
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool valid() const { return fd_.valid(); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // Directory that holds the machine's named locks for this user.
    static std::string lockDirectory();

    // True when any process holds the named lock (a non-blocking exclusive
    // attempt on a separate descriptor fails).
    static bool heldByAnyProcess(std::string_view name);

private:
    hostio::UniqueFd fd_;
    std::string path_;
    std::string error_;
};

}  // namespace platform

}  // namespace cna
