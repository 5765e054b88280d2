// The flash update area: what its two branches share. The image file read
// whole, the mapping of the flash routines' results to statuses, the check
// of a file's structure alone, and the check record filled from a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "flashImage.h"
#include "netzelapi.h"

namespace cna {

// An image file larger than this is refused as corrupt.
constexpr size_t kMaxImageFileSize = 64u << 20;

// The whole file: 0, kFlashCannotOpen (missing, unreadable, not a regular
// file) or kFlashFileCorrupt (too large, or a short read), each with its
// message at level 1.
uint32_t readMultiBootFile(const char* fileName, std::vector<uint8_t>* file);

// The status cnaLoadFlashImage answers for an internal result.
uint32_t flashResultStatus(uint32_t result);

// The table's components into the check record; `selection` tells which
// are meant for the adapter.
void describeImageTable(const Ilt& ilt, CardTypeSelection selection, CNA_FLASH_IMAGE_INFO* info);

// The versions inside the validated components of `selection`.
void describeImageVersions(const Ilt& ilt, CardTypeSelection selection, CNA_FLASH_IMAGE_INFO* info);

// The checks that need no adapter: the table, every component of every
// card type the file names, and the combining. An internal result.
uint32_t checkImageStructure(std::span<const uint8_t> file, CNA_FLASH_IMAGE_INFO* info);

}  // namespace cna
