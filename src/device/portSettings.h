// Normal branches of the driver-parameter port settings that go further
// than the shared missing-branch answer.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t setChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config);

}  // namespace cna::device
