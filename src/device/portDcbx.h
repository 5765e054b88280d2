// Normal branches of the negotiated DCBX state: the driver's DCBX parameter
// sets of the port.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t getOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config);

}  // namespace cna::device
