// Demo branch of the IP properties export: the IP keys of the interface's
// port in the properties file.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t getIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties);

}  // namespace cna::demo
