// Demo branches of the flash-kept port settings: demo files keep the two
// flow-control settings; the others only resolve the port.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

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

}  // namespace cna::demo
