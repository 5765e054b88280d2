// Why the simulated machine cannot be used, for the log: a missing
// directory, a malformed machine file, a file from a newer version.
#pragma once

#include <string>

namespace cna {

namespace platform {

// "" when NETZELAPI_HOST is unset or empty, or when the machine reads.
std::string simulatedHostProblem();

}  // namespace platform

}  // namespace cna
