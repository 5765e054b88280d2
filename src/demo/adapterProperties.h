// Demo branch of the adapter properties: the adapter's keys in the
// properties file.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t getAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* properties);

}  // namespace cna::demo
