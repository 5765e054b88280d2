// Demo branches of the negotiated DCBX state: demo ports negotiate nothing.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t getOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t getOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config);

}  // namespace cna::demo
