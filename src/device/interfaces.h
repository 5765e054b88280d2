// Normal branches of the interface exports: the IP Helper's adapter list
// joined with the network class key and the teaming driver's registry
// parameters, the interfaces the teaming driver took out of the IP stack
// appended from the registry, team members marked as slaves, and the
// vendor's ports numbered on their adapters.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getInterfaces(CNA_INTERFACE** interfaces, uint32_t* count);
uint32_t getInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord);

}  // namespace cna::device
