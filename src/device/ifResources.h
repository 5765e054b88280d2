// Normal branches of the interface resource and driver exports: the
// device manager's view of the interface's device (SetupAPI and the
// configuration manager), and for the vendor's own interfaces the network
// class key and the teaming tool.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources);
uint32_t getIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver);

}  // namespace cna::device
