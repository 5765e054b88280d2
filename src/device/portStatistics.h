// Normal branch of the MAC counters: the driver's counter buffer mapped
// onto the statistics record.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getXGMACStatistics(CNA_HANDLE portHandle, XgmacStatistics* statistics);

}  // namespace cna::device
