// The permanent MAC address of a port as the adapter's flash keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netzelapi.h"

namespace cna {

// The permanent MAC address in a MAC address flash region (types 0x46 and
// 0x47): the first type-1 entry with at least six data bytes that lies
// wholly inside the region. 0, or CNA_STATUS_NOT_FOUND.
uint32_t findPhysMacInFlashRegion(const uint8_t* region, size_t regionLength, CNA_MACADDR* macAddress);

}  // namespace cna
