// Normal branches of the port property exports that need no device.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t getChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities);

}  // namespace cna::device
