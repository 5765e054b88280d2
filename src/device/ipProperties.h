// Normal branch of the IP properties export: the adapter-address list for
// the addresses, IPv6 and the newer fields, the adapter-information list
// for the IPv4 mask and gateway and the DHCP servers of older systems.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties);

}  // namespace cna::device
