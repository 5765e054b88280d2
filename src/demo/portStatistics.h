// Demo branch of the port's MAC counters.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t getXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics);

}  // namespace cna::demo
