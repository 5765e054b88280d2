/*
 * Turns the NETZELAPI_HOST variable into a machine state: the directory name selects a store, and
 * the store supplies the current snapshot. Failures become the Broken state with a reason, which
 * simulatedHostProblem passes on.
 */
#include "platform/simulated_host.h"

#include "platform/host_status.h"
#include "platform/system.h"

namespace cna {

namespace platform::simhost {

std::string hostDirectory() {
    std::string dir = environmentVariable("NETZELAPI_HOST").value_or("");
    // Unset and empty are treated alike. Below, "/srv/m//" becomes "/srv/m", while "/" keeps its
    // only slash.
    if (dir.empty()) return {};
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

HostAccess currentHost() {
    HostAccess access;
    std::string dir = hostDirectory();
    if (dir.empty()) return access;
    try {
        access.store = sim::storeFor(dir);
        sim::StoreResult result = access.store->current(&access.snapshot);
        // Ready promises a non-null snapshot; both failure paths reset it, so callers may
        // dereference it after checking the state.
        if (result.ok() && access.snapshot) {
            access.state = HostState::Ready;
        } else {
            access.state = HostState::Broken;
            access.problem = result.message.empty() ? "the simulated machine cannot be read" : result.message;
            access.snapshot.reset();
        }
    } catch (const std::exception& e) {
        access.state = HostState::Broken;
        access.problem = std::string("the simulated machine cannot be read: ") + e.what();
        access.snapshot.reset();
    }
    return access;
}

}  // namespace platform::simhost

namespace platform {

std::string simulatedHostProblem() {
    simhost::HostAccess access = simhost::currentHost();
    // An absent machine is no problem and also gives an empty string.
    return access.state == simhost::HostState::Broken ? access.problem : std::string();
}

}  // namespace platform

}  // namespace cna
