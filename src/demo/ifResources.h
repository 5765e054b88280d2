// Demo branches of the interface resource and driver exports: the
// hardware and driver keys of the interface's port in the properties file.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t getIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources);
uint32_t getIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver);

}  // namespace cna::demo
