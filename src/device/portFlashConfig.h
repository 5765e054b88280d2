// Normal branches of the flash-kept port settings: the port's section of
// the adapter's port configuration region, read whole and written back
// whole, and the FCoE linkage of the port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective);
uint32_t setFlowControl(CNA_HANDLE portHandle, uint32_t option);
uint32_t getPriorityFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective);
uint32_t setPriorityFlowControl(CNA_HANDLE portHandle, uint32_t option);
uint32_t getDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setDCBXEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getFCTrafficCOS(CNA_HANDLE portHandle, uint8_t* classOfService);
uint32_t setFCTrafficCOS(CNA_HANDLE portHandle, uint8_t classOfService);
uint32_t getBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config);
uint32_t setBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG config);
uint32_t getFCoELinkage(CNA_HANDLE portHandle, CNA_FCOE_LINKAGE** linkages, uint32_t* count);

// The configured DCBX parameter block of the port (52 bytes), for the
// operational bandwidth state.
uint32_t readPortDcbxParamBlock(uint32_t portHandle, uint8_t* block, size_t size);

}  // namespace cna::device
