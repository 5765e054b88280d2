// Normal branch of the adapter properties: the device library's records,
// the boot code versions in flash, the NIC driver and its WMI classes.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* properties);

}  // namespace cna::device
