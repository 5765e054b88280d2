// Demo branches of the driver-parameter port settings, and the steps every
// demo branch of the port setting modules shares.
#pragma once

#include <cstdint>

#include "cnaPortSettings.h"
#include "netzelapi.h"

namespace cna::demo {

// `access` with the port's numbers in the properties file, once the handle
// resolves to them; else the status of resolveDemoPort.
template <class Access>
uint32_t onDemoPort(uint32_t portHandle, Access access) {
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return access(port);
}

// A setting or state that demo files do not keep: the handle is still
// resolved and its failure wins, else CNA_STATUS_NOT_SUPPORTED.
uint32_t withoutDemoForm(uint32_t portHandle);

uint32_t getWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config);
uint32_t setWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config);
uint32_t getGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags);
uint32_t setGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags);
uint32_t getHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                  CNA_CHECKSUM_OFFLOAD_CONFIG* effective);
uint32_t setChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config);
uint32_t getLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags);
uint32_t setLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags);
uint32_t getJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config);
uint32_t setJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config);
uint32_t setLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address);

}  // namespace cna::demo
