/*
 * Reads and writes flash regions through the function pointers of the device library. Reads by
 * region code first ask the library for its region list, which gives the size to read;
 * createFlashLayout instead follows the boot code to the adapter's own layout table. Writes come
 * in through ethernetUpdateOptionRom or fcUpdateOptionRom, which filter the region codes, and end
 * in writeAndVerify, which waits out resets and compares the region with the data. Result codes
 * differ by function: library statuses, CNA_STATUS values or plain numbers such as 8 and 37.
 */
#include "device/flashRegions.h"

#include "device/deviceCallCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bootCode.h"
#include "cnaPorts.h"
#include "device/adapters.h"
#include "eventLog.h"
#include "platform/clock.h"

namespace cna {

namespace {

// Room for the region table of cnaReadFlashRegion: 255 pairs behind the
// two-field head.
constexpr uint32_t kLayoutCapacity = 255;
// Tied to kLayoutCapacity: a head of two 4-byte fields and 255 entries of 8 bytes make 8 + 2040 =
// 2048. Raising the capacity alone would let the library write past the buffer.
constexpr size_t kLayoutBytes = 2048;
// Ten attempts have nine waits between them, so a lasting reset holds the caller for about 9
// seconds plus the time of the calls.
constexpr uint32_t kWriteAttempts = 10;
constexpr uint32_t kResetWaitMs = 1000;

// Both the entry point and the text it returns may be null; the empty string keeps the %s of the
// log calls valid.
const char* errorText(const platform::DeviceLibrary& library, uint32_t code) {
    const char* text = library.getErrorString ? library.getErrorString(code) : nullptr;
    return text ? text : "";
}

// One write of a region with the reset wait: `write` is the library entry.
uint32_t writeWithResetWait(ZE_UPDATE_OPTION_ROM_FN write, const platform::DeviceLibrary& library, ZE_HANDLE handle,
                            std::span<const uint8_t> data, uint32_t regionCode) {
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Has no end condition of its own: it is left on success, on a status other than the reset
    // one, or after the tenth attempt. Each attempt hands over the whole data again.
    for (uint32_t attempt = 1;; ++attempt) {
        uint32_t status = write(handle, 0, data.data(), size, regionCode);
        if (status == ZE_OK) return ZE_OK;
        if (status != ZE_STATUS_MPI_RESETTING) {
            LOG_DEBUG("AppUpdateOptionRomEx2: ZEUpdateOptionRomEx2 returns (0x%x - %s).\n", status,
                      errorText(library, status));
            return status;
        }
        LOG_DEBUG("AppUpdateOptionRomEx2: Waiting for mpi reset (0x%x - %s)\n", status, errorText(library, status));
        // Tested before the sleep, so the last attempt returns the reset status at once instead of
        // waiting for a write that will not follow.
        if (attempt == kWriteAttempts) return status;
        platform::sleepMilliseconds(kResetWaitMs);
    }
}

// A region read back after its write must hold what was written.
uint32_t readBack(const platform::DeviceLibrary& library, ZE_HANDLE handle, std::span<const uint8_t> data,
                  uint32_t regionCode) {
    // Sized by the data, not by the region, so only the written length is compared: 0x1000 bytes
    // in a region of 0x2000 leave the second half unchecked. It also gives both ranges of
    // std::mismatch the same length.
    std::vector<uint8_t> back(data.size());
    uint32_t status = library.getOptionRomEx(handle, 0, back.data(), static_cast<uint32_t>(back.size()), regionCode);
    if (status != ZE_OK) {
        LOG_INFO("Region 0x%X could not be read back after its write (0x%x) (%s)", regionCode, status,
                 errorText(library, status));
        return status;
    }
    auto differ = std::mismatch(back.begin(), back.end(), data.begin());
    if (differ.first == back.end()) return ZE_OK;
    LOG_INFO("Region 0x%X reads back other than written (first difference at offset 0x%zx)", regionCode,
             static_cast<size_t>(differ.first - back.begin()));
    // The library reported the write as done, so this failure status is set here; callers handle
    // it like any failed write. Data 10 20 30 read back as 10 21 30 is logged with offset 0x1.
    return ZE_STATUS_WRITE_FAILED;
}

// The library entry is passed in so that both update paths share the reset wait and the read-back.
// A difference found on reading back is returned, not answered with another write.
uint32_t writeAndVerify(ZE_UPDATE_OPTION_ROM_FN write, const ZelDevice& device, std::span<const uint8_t> data,
                        uint32_t regionCode) {
    const platform::DeviceLibrary& library = zelLibrary();
    uint32_t status = writeWithResetWait(write, library, device.deviceHandle, data, regionCode);
    if (status != ZE_OK) return status;
    return readBack(library, device.deviceHandle, data, regionCode);
}

}  // namespace

uint32_t cnaReadFlashRegion(const platform::DeviceLibrary& library, ZE_HANDLE device, uint32_t regionCode,
                            std::vector<uint8_t>* region) {
    region->clear();
    // Held as 32-bit words rather than bytes so that the memory is aligned for the fields of the
    // layout structure laid over it.
    std::vector<uint32_t> layoutWords(kLayoutBytes / sizeof(uint32_t), 0);
    auto* layout = reinterpret_cast<ZE_OPTION_ROM_LAYOUT*>(layoutWords.data());
    // The field works both ways: it tells the library how many entries fit and comes back with a
    // number of regions. That number is capped before use, so an answer of 300 still reads no more
    // than 255 entries.
    layout->count = kLayoutCapacity;
    if (library.getOptionRomLayout(device, 0, layout) != ZE_OK) return CNA_STATUS_SYSTEM_CALL_FAILED;
    uint32_t count = std::min(layout->count, kLayoutCapacity);
    const ZE_OPTION_ROM_ENTRY* entries = layout->entries;
    for (uint32_t i = 0; i < count; ++i) {
        // The first entry with the code decides, and later ones are not looked at. On any failure
        // the region vector is left empty.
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

// Each text that is not null needs room for 32 bytes. All start as "NA", so a version whose image
// is not in the chain, or a region that cannot be read, leaves a usable text.
uint32_t cnaGetNicBootVersions(const platform::DeviceLibrary& library, ZE_HANDLE device, char* pxeVersion,
                               char* fcodeVersion, char* efiVersion) {
    for (char* text : {pxeVersion, fcodeVersion, efiVersion})
        if (text != nullptr) std::snprintf(text, 32, "NA");
    std::vector<uint8_t> region;
    uint32_t status = cnaReadFlashRegion(library, device, kFlashRegionNicBootCode, &region);
    if (status != CNA_STATUS_OK) return status;
    // The callback returns true to go on to the next image, so a later image of the same kind
    // overwrites an earlier one. Any code type other than x86 and FCode counts as EFI. Major 3 and
    // minor 5 give "03.05".
    ChainWalk walk = walkRomChain(region, [&](const RomImage& image) {
        char* target = image.codeType == kCodeTypeX86     ? pxeVersion
                       : image.codeType == kCodeTypeFCode ? fcodeVersion
                                                          : efiVersion;
        if (target != nullptr) std::snprintf(target, 32, "%.2d.%.2d", image.major, image.minor);
        return true;
    });
    // Only a walk that reaches the last image counts as success; versions found before a break
    // stay in the texts although the status is an error.
    if (walk == ChainWalk::Last) return CNA_STATUS_OK;
    LOG_ERROR("GetHeaderAndData returned error");
    return CNA_STATUS_FLASH_DATA_INVALID;
}

uint32_t readRegionList(const platform::DeviceLibrary& library, ZE_HANDLE device,
                        std::vector<ZE_OPTION_ROM_ENTRY>* list) {
    list->clear();
    // The head alone (capacity 0) asks for the number of regions.
    uint32_t head[4] = {};
    uint32_t status = library.getOptionRomLayout(device, 0, reinterpret_cast<ZE_OPTION_ROM_LAYOUT*>(head));
    if (status != ZE_OK) return status;
    // The second word of the head is the count. It is capped so that an absurd answer cannot cause
    // a huge allocation.
    const uint32_t capacity = std::min(head[1], kMaxFlashRegions);
    // Two words for the head and two for each entry: 12 regions take 26 words. With a capacity of
    // 0 there is still room for one entry.
    std::vector<uint32_t> words(2 + 2 * static_cast<size_t>(std::max<uint32_t>(capacity, 1)), 0);
    auto* layout = reinterpret_cast<ZE_OPTION_ROM_LAYOUT*>(words.data());
    layout->count = capacity;
    if (capacity != 0 && (status = library.getOptionRomLayout(device, 0, layout)) != ZE_OK) return status;
    // The second answer may differ from the first: asked with room for 12, an answer of 10 gives
    // 10 entries and one of 14 gives 12. No regions at all is ZE_OK with an empty list, so callers
    // test for that themselves.
    const uint32_t filled = capacity == 0 ? 0 : std::min(layout->count, capacity);
    list->assign(layout->entries, layout->entries + filled);
    return ZE_OK;
}

uint32_t getHBAOptionROMInfos(const ZelDevice* device, std::span<uint8_t> buffer, uint32_t regionCode) {
    if (device == nullptr) {
        LOG_DEBUG("getHBAOptionROMInfos: Adapter not found.\n");
        return 8;
    }
    const platform::DeviceLibrary& library = zelLibrary();
    std::vector<ZE_OPTION_ROM_ENTRY> list;
    if (readRegionList(library, device->deviceHandle, &list) != ZE_OK) {
        LOG_DEBUG("getHBAOptionROMInfos: Unable to get OptionROM region layout!");
        return 38;
    }
    if (list.empty()) {
        LOG_DEBUG("getHBAOptionROMInfos: No OptionROM Regions!");
        return 37;
    }
    for (const ZE_OPTION_ROM_ENTRY& entry : list) {
        if (entry.regionCode != regionCode) continue;
        // The adapter's size of the region, never more than the buffer.
        if (entry.regionSize > buffer.size()) {
            LOG_DEBUG("getHBAOptionROMInfos: Region 0x%X (0x%x bytes) is larger than its buffer (0x%zx bytes)!",
                      regionCode, entry.regionSize, buffer.size());
            return 37;
        }
        if (library.getOptionRomEx(device->deviceHandle, 0, buffer.data(), entry.regionSize, regionCode) != ZE_OK) {
            LOG_DEBUG("getHBAOptionROMInfos: Unable to get Region Data!");
            return 37;
        }
    }
    return 0;
}

// Each step needs the one before: the boot code images give the end of their chain, the locator is
// looked for there, and its offset says where the table lies. flt stays empty unless all checks
// pass.
uint32_t createFlashLayout(const platform::DeviceLibrary& library, ZE_HANDLE device, std::vector<uint8_t>* flt) {
    flt->clear();
    // Filled with 0xFF, the value of erased flash, so bytes the read does not deliver look erased
    // rather than like zeros.
    std::vector<uint8_t> boot(kNicBootCodeReadSize, 0xFF);
    if (library.getOptionRomOffset(device, 0, boot.data(), kNicBootCodeReadSize, kNicBootCodeFlashOffset) != ZE_OK) {
        LOG_DEBUG("CreateFlashLayout: ERROR_FLT_BOOTCODE_READ_FAIL");
        return 11;
    }
    std::optional<size_t> end = getImageChainEnd(boot);
    if (!end) {
        LOG_DEBUG("CreateFlashLayout: ERROR_FLT_BOOTCODE_INVALID");
        return 12;
    }
    if (!validateFltLocator(boot, *end)) {
        LOG_DEBUG("CreateFlashLayout: ERROR_INVALID_FLTDS");
        return 21;
    }
    // Taken only after validateFltLocator has accepted the locator; otherwise the next read would
    // go to an arbitrary flash offset.
    const uint32_t offset = fltLocatorOffset(boot, *end);
    LOG_DEBUG("CreateFlashLayout: FLT offset = 0x%08X", offset);
    std::vector<uint8_t>().swap(boot);
    std::vector<uint8_t> table(kFltReadSize, 0xFF);
    if (library.getOptionRomOffset(device, 0, table.data(), kFltReadSize, offset) != ZE_OK) {
        LOG_DEBUG("CreateFlashLayout: ERROR_FLASH_LAYOUT_READ_FAIL");
        return 13;
    }
    if (!validateFlashLayout(table)) {
        LOG_DEBUG("CreateFlashLayout: ERROR_INVALID_FLT");
        return 22;
    }
    LOG_DEBUG("CreateFlashLayout: Flash Layout Valid");
    *flt = std::move(table);
    return 0;
}

uint32_t appUpdateOptionRomEx2(const ZelDevice& device, std::span<const uint8_t> data, uint32_t regionCode) {
    return writeAndVerify(zelLibrary().updateOptionRomEx2, device, data, regionCode);
}

// Writes only as part of an update of all regions, and only the NIC boot code, MPI and EDC
// firmware. Anything else gets 8, the same as empty data, before the adapter is touched.
uint32_t ethernetUpdateOptionRom(const ZelDevice& device, std::span<const uint8_t> data, uint32_t regionCode,
                                 uint32_t requestedRegion, const char* modelText) {
    if (data.empty()) return 8;
    if (requestedRegion != CNA_FLASH_REGION_ALL ||
        (regionCode != kFlashRegionNicBootCode && regionCode != kFlashRegionMpiFirmware &&
         regionCode != kFlashRegionEdcFirmware))
        return 8;
    if (regionCode == kFlashRegionNicBootCode)
        LOG_DEBUG("EthernetUpdateOptionRom: Updating Region=%x Size=0x%zx to HBA port %d (%s)...", regionCode,
                  data.size(), static_cast<int>(device.deviceNumber), modelText);
    else
        LOG_DEBUG("EthernetUpdateOptionRom: Updating Region=%x 0x%zx to HBA port %d (%s)...", regionCode, data.size(),
                  static_cast<int>(device.deviceNumber), modelText);
    return appUpdateOptionRomEx2(device, data, regionCode);
}

// In an update of all regions only the FC boot code and FCoE firmware pass. With a single
// requested region any code passes that equals the request, so a request for one region cannot
// write another; the rest gets 8.
uint32_t fcUpdateOptionRom(const ZelDevice& device, std::span<const uint8_t> data, uint32_t regionCode,
                           uint32_t requestedRegion, const char* modelText) {
    const platform::DeviceLibrary& library = zelLibrary();
    ZE_UPDATE_OPTION_ROM_FN appEntry = appUpdateOptionRomInCall(library);
    if (data.empty()) return 8;
    const bool all = requestedRegion == CNA_FLASH_REGION_ALL;
    if (all && regionCode == kFlashRegionFcBootCode) {
        LOG_DEBUG("FCUpdateOptionRom: Updating Region=%x Size=0x%zx to HBA port %d (%s)...", regionCode, data.size(),
                  static_cast<int>(device.deviceNumber), modelText);
    } else if ((all && regionCode == kFlashRegionFcoeFirmware) || (!all && requestedRegion == regionCode)) {
        LOG_DEBUG("FCUpdateOptionRom: Updating Region=%x 0x%zx to HBA port %d (%s)...", regionCode, data.size(),
                  static_cast<int>(device.deviceNumber), modelText);
    } else {
        return 8;
    }
    if (appEntry == nullptr)
        LOG_DEBUG("FCUpdateOptionRom: No ZEAppUpdateOptionRomEx, writing with ZEUpdateOptionRomEx2");
    // A resetting answer is waited out on either entry.
    return writeAndVerify(appEntry != nullptr ? appEntry : library.updateOptionRomEx2, device, data, regionCode);
}

}  // namespace cna
