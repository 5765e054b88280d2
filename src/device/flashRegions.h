// The adapter's flash through the device library: one region read by its
// code (into a buffer of the region's size, or into the caller's buffer,
// never more than it holds), the flash layout table found through the NIC
// boot code, region writes that wait out a management-processor reset and
// read the region back, the port MAC addresses kept in flash, and the NIC
// boot code versions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "flashImage.h"
#include "netzelapi.h"
#include "platform/device_library.h"

namespace cna {

struct ZelDevice;

constexpr uint32_t kFlashRegionPort0Mac = 0x46;
constexpr uint32_t kFlashRegionPort1Mac = 0x47;

// Where the NIC boot code starts in the flash, and how much of it is read
// to find the FLT locator behind its last image.
constexpr uint32_t kNicBootCodeFlashOffset = 0x200000;
constexpr uint32_t kNicBootCodeReadSize = 524288;

// A region list of more pairs than this is taken as broken.
constexpr uint32_t kMaxFlashRegions = 1024;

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

// The adapter's region list (pairs of code and size): 0, or the library's
// code of the failed call. A count above kMaxFlashRegions is cut there.
uint32_t readRegionList(const platform::DeviceLibrary& library, ZE_HANDLE device,
                        std::vector<ZE_OPTION_ROM_ENTRY>* list);

// Reads each region of that code into the caller's buffer: 0 (also when the
// list has no such region: the buffer is then untouched); 8 without a
// device; 37 when the list is empty, a region is larger than the buffer or
// its read fails; 38 when the list cannot be read.
uint32_t getHBAOptionROMInfos(const ZelDevice* device, std::span<uint8_t> buffer, uint32_t regionCode);

// CreateFlashLayout: the 4096 bytes of the FLT. 0; 11 the NIC boot code
// cannot be read; 12 its chain is broken; 21 no valid locator behind it; 13
// the table cannot be read; 22 it does not validate.
uint32_t createFlashLayout(const platform::DeviceLibrary& library, ZE_HANDLE device, std::vector<uint8_t>* flt);

// Writes a whole region, asking again while the management processor
// resets (up to 10 answers, 1 second apart), then reads the region back.
// 0, or the library's code; ZE_STATUS_WRITE_FAILED when the region reads
// back other than written.
uint32_t appUpdateOptionRomEx2(const ZelDevice& device, std::span<const uint8_t> data, uint32_t regionCode);

// The writers of the update: the NIC regions (boot code, MPI, PHY) and the
// FC regions (boot code, FCoE firmware; through the library's optional
// entry when it has one). 8 when nothing was written (no data, or a region
// the writer does not take for `requestedRegion`).
uint32_t ethernetUpdateOptionRom(const ZelDevice& device, std::span<const uint8_t> data, uint32_t regionCode,
                                 uint32_t requestedRegion, const char* modelText);
uint32_t fcUpdateOptionRom(const ZelDevice& device, std::span<const uint8_t> data, uint32_t regionCode,
                           uint32_t requestedRegion, const char* modelText);

}  // namespace cna
