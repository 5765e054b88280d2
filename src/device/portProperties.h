// Normal branches of the port identity, link, enable state and port
// properties exports: the port record, the NDIS classes of the port's
// interface, and Win32_NetworkAdapter.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress);
uint32_t getLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress);
uint32_t getPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth);
uint32_t getLinkProperties(CNA_HANDLE portHandle, LinkProperties* link);
uint32_t getChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities);
uint32_t getPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled);
uint32_t setPortEnabled(CNA_HANDLE portHandle, uint8_t enable);
uint32_t getPortProperties(CNA_HANDLE portHandle, PortProperties* properties);

}  // namespace cna::device
