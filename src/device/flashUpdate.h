// Normal branch of the flash update export.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::device {

uint32_t loadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region);

}  // namespace cna::device
