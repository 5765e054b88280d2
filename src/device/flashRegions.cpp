#include "device/flashRegions.h"

#include <cstdio>
#include <cstring>

#include "cnaPorts.h"
#include "eventLog.h"

namespace cna {

namespace {

// Room for the region table: 255 pairs behind the two-field head.
constexpr uint32_t kLayoutCapacity = 255;
constexpr size_t kLayoutBytes = 2048;

const char* errorText(const platform::DeviceLibrary& library, uint32_t code) {
    const char* text = library.getErrorString ? library.getErrorString(code) : nullptr;
    return text ? text : "";
}

uint16_t word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// One image of an expansion ROM chain, read only where it lies inside the
// region.
struct RomImage {
    bool valid = false;
    uint8_t codeType = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    bool last = false;
    size_t length = 0;  // bytes to the next image
};

RomImage readRomImage(const std::vector<uint8_t>& region, size_t start) {
    RomImage image;
    if (start > region.size() || region.size() - start < 0x1A) return image;
    const uint8_t* rom = region.data() + start;
    if (rom[0] != 0x55 || rom[1] != 0xAA) return image;
    size_t pcir = start + word(rom + 0x18);
    if (pcir > region.size() || region.size() - pcir < 0x16) return image;
    const uint8_t* data = region.data() + pcir;
    if (std::memcmp(data, "PCIR", 4) != 0) return image;
    uint16_t deviceId = word(data + 6);
    image.codeType = data[0x14];
    if (deviceId >= 1 && deviceId <= 3) return image;
    if (image.codeType != 0 && image.codeType != 1 && image.codeType != 3) return image;
    image.length = static_cast<size_t>(word(data + 0x10)) * 512;
    image.minor = data[0x12];
    image.major = data[0x13];
    image.last = (data[0x15] & 0x80) != 0;
    image.valid = true;
    return image;
}

}  // namespace

uint32_t cnaReadFlashRegion(const platform::DeviceLibrary& library, ZE_HANDLE device, uint32_t regionCode,
                            std::vector<uint8_t>* region) {
    region->clear();
    std::vector<uint32_t> layoutWords(kLayoutBytes / sizeof(uint32_t), 0);
    auto* layout = reinterpret_cast<ZE_OPTION_ROM_LAYOUT*>(layoutWords.data());
    layout->count = kLayoutCapacity;
    if (library.getOptionRomLayout(device, 0, layout) != ZE_OK) return CNA_STATUS_SYSTEM_CALL_FAILED;
    uint32_t count = layout->count < kLayoutCapacity ? layout->count : kLayoutCapacity;
    const ZE_OPTION_ROM_ENTRY* entries = layout->entries;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].regionCode != regionCode) continue;
        region->assign(entries[i].regionSize, 0);
        uint32_t status = library.getOptionRomEx(device, 0, region->data(), entries[i].regionSize, regionCode);
        if (status != ZE_OK) {
            LOG_DEBUG("Error reading Flash: %u:%s", status, errorText(library, status));
            region->clear();
            return CNA_STATUS_FLASH_READ_ERROR;
        }
        return CNA_STATUS_OK;
    }
    return CNA_STATUS_NOT_FOUND;
}

uint32_t getDevicePhysMacAddr(const platform::DeviceLibrary& library, ZE_HANDLE device, uint32_t portIndex,
                              CNA_MACADDR* macAddress) {
    if (portIndex > 1) return CNA_STATUS_OUT_OF_RANGE;
    std::vector<uint8_t> region;
    uint32_t code = portIndex == 0 ? kFlashRegionPort0Mac : kFlashRegionPort1Mac;
    uint32_t status = cnaReadFlashRegion(library, device, code, &region);
    if (status != CNA_STATUS_OK) return status;
    return findPhysMacInFlashRegion(region.data(), region.size(), macAddress);
}

uint32_t cnaGetNicBootVersions(const platform::DeviceLibrary& library, ZE_HANDLE device, char* pxeVersion,
                               char* fcodeVersion, char* efiVersion) {
    for (char* text : {pxeVersion, fcodeVersion, efiVersion})
        if (text != nullptr) std::snprintf(text, 32, "NA");
    std::vector<uint8_t> region;
    uint32_t status = cnaReadFlashRegion(library, device, kFlashRegionNicBootCode, &region);
    if (status != CNA_STATUS_OK) return status;
    // Every image moves the walk forward by at least 512 bytes, so the walk
    // ends within the region; an image of length 0 would loop and is
    // refused like any other broken image.
    for (size_t start = 0;;) {
        RomImage image = readRomImage(region, start);
        if (!image.valid || (!image.last && image.length == 0)) {
            LOG_ERROR("GetHeaderAndData returned error");
            return CNA_STATUS_FLASH_DATA_INVALID;
        }
        char* target = image.codeType == 0 ? pxeVersion : image.codeType == 1 ? fcodeVersion : efiVersion;
        if (target != nullptr) std::snprintf(target, 32, "%.2d.%.2d", image.major, image.minor);
        if (image.last) return CNA_STATUS_OK;
        start += image.length;
    }
}

}  // namespace cna
