// The flash memory of a simulated adapter: one image file per adapter in the
// machine directory, generated from the model when the machine is made and
// from then on the only truth about the flash (the device library reads and
// writes its bytes).
//
// Layout: the flash layout table (FLT) sits at kFltOffset and lists every
// region; the NIC boot code region (0x2E) at 0x200000 is a chain of PCI
// expansion ROM images with the FLT locator right behind its last image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/model.h"
#include "host/store.h"

namespace sim {

constexpr uint32_t kFlashSize = 0x400000;
constexpr uint32_t kFltOffset = 0x3F0000;
constexpr uint32_t kFltReadSize = 4096;
constexpr uint32_t kNicBootOffset = 0x200000;

struct FlashRegion {
    uint8_t code = 0;
    uint8_t attribute = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The flash image of an adapter, as generated from the model.
std::vector<uint8_t> generateFlash(const Host& host, const Adapter& adapter);

// The regions the FLT at kFltOffset lists; empty when the table does not
// validate (signature-free header, so: bad checksum or a length beyond it).
std::vector<FlashRegion> flashRegions(const std::vector<uint8_t>& flash);
std::optional<FlashRegion> findRegion(const std::vector<uint8_t>& flash, uint8_t code);

// The file name (inside the machine directory) that holds an adapter's flash.
std::string flashFileName(const Adapter& adapter);

// The full path of an adapter's flash file in the machine directory.
std::string flashPath(const std::string& directory, const Adapter& adapter);

// Reads an adapter's flash file; false when it is not there or not whole.
bool readFlash(const std::string& directory, const Adapter& adapter, std::vector<uint8_t>* flash);

// Replaces an adapter's flash file in one step (temporary file + rename),
// under the machine's lock.
StoreResult writeFlash(const std::string& directory, const Adapter& adapter, const std::vector<uint8_t>& flash);

// Generates the flash file of every adapter that has none yet (`replace`:
// of every adapter). The machine's lock must be held by the caller or not
// be needed (a new directory).
StoreResult generateMissingFlash(const std::string& directory, const Host& host, bool replace);

// The version texts the image headers carry, empty when there is none: a
// firmware region's head "<name> <model> <version>", or the big-endian
// version words of an FCoE firmware header as "major.minor.sub"; a boot
// code region's "TVBOOT <version>" mark in its first image, else that
// image's PCI data structure revision as "major.minor".
std::string firmwareHeaderVersion(const uint8_t* region, size_t length);
std::string bootHeaderVersion(const uint8_t* region, size_t length);

// Seals again what the readers check in a region after its bytes were
// changed: the port configuration's region and section checksums (0x41),
// a VPD copy's RV checksum (0x14, 0x16, 0x2C, 0x2D) and a boot chain's FLT
// locator (0x07, 0x2E). Other regions carry no checksum.
void resealRegion(uint8_t code, uint8_t* region, size_t length);

// Sealing rules the readers of these structures check.
uint16_t sum16(const uint8_t* data, size_t words);
void sealU32Checksum(uint8_t* base, size_t lengthBytes, size_t checksumOffset);

}  // namespace sim
