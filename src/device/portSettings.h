// Normal branches of the driver-parameter port settings: every value goes
// through the NIC utility's driver parameters.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

// The getters write through their output pointers without testing them, so these must be valid.
// The optional record of getChecksumOffloadConfig is the exception.
uint32_t getWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config);
uint32_t setWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config);
// Found bits are ORed into the flags, here and in getLargeSendOffloadEnabled. Set the value to 0
// first to get the driver's state alone.
uint32_t getGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags);
uint32_t setGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags);
uint32_t getHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable);
// Pass null for the second record when it is not wanted. A failing status can come with some
// entries already filled.
uint32_t getChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                  CNA_CHECKSUM_OFFLOAD_CONFIG* effective);
uint32_t setChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config);
uint32_t getLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags);
uint32_t setLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags);
uint32_t getJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config);
uint32_t setJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config);
uint32_t setLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address);

}  // namespace cna::device
