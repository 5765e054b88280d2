// Normal branches of the port test, beacon and diagnostic loopback exports.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t startPortTest(CNA_HANDLE portHandle, CNA_TEST_CONFIG testCfg, CNA_HANDLE* testHandle);
uint32_t getPortBeaconStatus(CNA_HANDLE portHandle, uint32_t* state);
uint32_t setPortBeaconStatus(CNA_HANDLE portHandle, uint32_t state);
uint32_t runDiagLoopback(CNA_HANDLE portHandle, uint16_t parameter1, uint32_t parameter2, uint16_t parameter3,
                         uint32_t parameter4, uint16_t parameter5, uint16_t parameter6, void* result);

}  // namespace cna::device
