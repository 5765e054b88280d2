// The WBEM status codes and VARIANT type codes the simulated WMI answers
// with (kWbemOk, kWbemNotFound, ..., kVtEmpty ... kVtArray): the published
// numbers, which the library's platform layer takes from the same table.
#pragma once

#include "hostio/windows_codes.h"

namespace sim {

using namespace hostio::win::com;

}  // namespace sim
