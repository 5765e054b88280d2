// The simulated machine as the platform backends see it (internal to
// src/platform/: library modules use the service interfaces instead).
//
// NETZELAPI_HOST names the machine directory. Unset or empty, the host has
// no vendor hardware and no instrumentation service. Set, every call takes
// the current snapshot of the machine (one stat of the machine file; the
// parsed machine is reused until the file changes).
#pragma once

#include <memory>
#include <string>

#include "host/snapshot.h"
#include "host/store.h"

namespace cna {

namespace platform::simhost {

enum class HostState {
    Absent,  // no simulated machine: an empty host
    Ready,
    Broken,  // named, but missing or unreadable; the reason is in `problem`
};

struct HostAccess {
    HostState state = HostState::Absent;
    std::shared_ptr<sim::HostStore> store;
    std::shared_ptr<const sim::Snapshot> snapshot;
    std::string problem;
};

HostAccess currentHost();

// The directory NETZELAPI_HOST names, or "" when it is unset or empty.
std::string hostDirectory();

}  // namespace platform::simhost

}  // namespace cna
