// A machine-wide named lock: a lock file in a directory only its owner can
// change, held with a shared flock for as long as the object lives.
#pragma once

#include <string>
#include <string_view>

#include "hostio/unique_fd.h"

namespace cna {

namespace platform {

class NamedLock {
public:
    // Creates (or opens) the lock file for `name` and takes a shared hold.
    // On failure valid() is false and error() says why.
    explicit NamedLock(std::string_view name);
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
