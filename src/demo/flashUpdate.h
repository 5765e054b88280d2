// Demo branch of the flash update export.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t loadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region);

}  // namespace cna::demo
