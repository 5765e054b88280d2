// Demo branches of the port opens: the ports of the properties file.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t openPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle);
uint32_t openPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle);
uint32_t openPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle);

}  // namespace cna::demo
