// The version fields of the adapter's FC and NIC VPD, both copies, after a
// flash update: each copy checked, rewritten with the versions just
// written and written back; a damaged copy restored from the other one.
#pragma once

#include <cstdint>
#include <span>

#include "imageVersions.h"

namespace cna {

struct ZelDevice;

// One copy: 0 or a VpdResult (kVpdBadFcRegion / kVpdBadNicRegion for a
// region that is not one of the VPD's two), or the library's code of a
// failed write. `save`, when not empty, receives the rewritten VPD.
// `iltHeader` starts with the image layout table of the image written.
uint32_t updateFcVpdRegion(const ZelDevice* device, const ImageVersions& versions, uint32_t regionCode, uint32_t size,
                           std::span<uint8_t> save);
uint32_t updateNicVpdRegion(const ZelDevice* device, std::span<const uint8_t> iltHeader, uint32_t regionCode,
                            uint32_t size, std::span<uint8_t> save);

// Both copies, each of `size` bytes (copy 0's FLT length).
uint32_t updateAndRestoreFcVpds(const ZelDevice* device, const ImageVersions& versions, uint32_t size);
uint32_t updateAndRestoreNicVpds(const ZelDevice* device, std::span<const uint8_t> iltHeader, uint32_t size);

}  // namespace cna
