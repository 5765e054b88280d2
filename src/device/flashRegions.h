// Reads of the adapter's flash through the device library: one region by
// its code, the port MAC addresses kept there, and the NIC boot code
// versions.
#pragma once

#include <cstdint>
#include <vector>

#include "netzelapi.h"
#include "platform/device_library.h"

namespace cna {

constexpr uint32_t kFlashRegionNicBootCode = 0x2E;
constexpr uint32_t kFlashRegionPort0Mac = 0x46;
constexpr uint32_t kFlashRegionPort1Mac = 0x47;

// The whole region `regionCode` of an open device, sized by the region
// table of the flash layout. CNA_STATUS_OK, CNA_STATUS_SYSTEM_CALL_FAILED
// (the layout cannot be read), CNA_STATUS_NOT_FOUND (no such region) or
// CNA_STATUS_FLASH_READ_ERROR.
uint32_t cnaReadFlashRegion(const platform::DeviceLibrary& library, ZE_HANDLE device, uint32_t regionCode,
                            std::vector<uint8_t>* region);

// The permanent MAC address of port index 0 or 1 from its flash region.
// CNA_STATUS_OUT_OF_RANGE for another index, a cnaReadFlashRegion status,
// or CNA_STATUS_NOT_FOUND when the region holds no address entry.
uint32_t getDevicePhysMacAddr(const platform::DeviceLibrary& library, ZE_HANDLE device, uint32_t portIndex,
                              CNA_MACADDR* macAddress);

// The versions "MM.mm" of the x86, FCode and EFI images of the NIC boot
// code; each given text (32 bytes) starts as "NA". CNA_STATUS_OK, a
// cnaReadFlashRegion status, or CNA_STATUS_FLASH_DATA_INVALID for a broken
// image chain.
uint32_t cnaGetNicBootVersions(const platform::DeviceLibrary& library, ZE_HANDLE device, char* pxeVersion,
                               char* fcodeVersion, char* efiVersion);

}  // namespace cna
