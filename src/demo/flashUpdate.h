// Demo branches of the flash update exports.
#pragma once

#include <cstdint>

#include "netzelapi.h"

namespace cna::demo {

uint32_t loadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region);
uint32_t checkFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, CNA_FLASH_IMAGE_INFO* info);

}  // namespace cna::demo
