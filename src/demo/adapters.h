// Demo branches of the adapter exports: the adapters of the properties file.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t getNumberOfAdapters(uint32_t* adapterCount);
uint32_t openAdapter(uint32_t adapterPosition, CNA_HANDLE* adapterHandle);
uint32_t openAdapterByMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* adapterHandle, uint32_t* portNumber);
uint32_t openAdapterByWWN(CNA_WWN nodeWWN, CNA_HANDLE* adapterHandle);

}  // namespace cna::demo
