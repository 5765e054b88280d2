// The flash update of one adapter from a multi-boot image file, and the
// check of such a file without writing.
#include "cnaFlashUpdate.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "bootCode.h"
#include "byteOrder.h"
#include "demo/flashUpdate.h"
#include "device/flashUpdate.h"
#include "eventLog.h"
#include "exportCall.h"
#include "platform/clock.h"
#include "platform/image_file.h"

namespace cna {

namespace {

// Both ends count: inRange(4, 1, 4) is true and inRange(5, 1, 4) is false.
bool inRange(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }

// Reads three consecutive bytes, so the caller must have checked that they exist. Bytes 1, 2, 3
// give "01.02.03"; the longest text, "255.255.255", takes 12 of the 16 characters with its NUL.
void tripleText(char (&text)[16], const uint8_t* version) {
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", version[0], version[1], version[2]);
}

// The longest result, "255.255", fills the 8 characters exactly with its NUL, so a longer format
// would be cut.
void pairText(char (&text)[8], uint8_t major, uint8_t minor) {
    std::snprintf(text, sizeof text, "%02d.%02d", major, minor);
}

// Each image visited writes one text field, picked by its code type and by `nic`. When a chain
// holds two images of the same type, the one visited later stays.
void describeBootCode(std::span<const uint8_t> chain, bool nic, CNA_FLASH_IMAGE_INFO* info) {
    walkRomChain(chain, [&](const RomImage& image) {
        // Any code type other than x86 and FCode lands in the EFI field.
        char(&text)[8] = image.codeType == kCodeTypeX86     ? (nic ? info->nicPxeVersion : info->fcBiosVersion)
                         : image.codeType == kCodeTypeFCode ? (nic ? info->nicFcodeVersion : info->fcFcodeVersion)
                                                            : (nic ? info->nicEfiVersion : info->fcEfiVersion);
        pairText(text, image.major, image.minor);
        return true;
    });
}

}  // namespace

uint32_t readMultiBootFile(const char* fileName, std::vector<uint8_t>* file) {
    // Starts at 0 so that the log lines below have a defined value even if the reader sets no
    // size.
    uint64_t size = 0;
    switch (platform::readImageFile(fileName, kMaxImageFileSize, file, &size)) {
    case platform::ImageFileRead::Ok:
        LOG_DEBUG("CNAOptionROMRegionUpdate: Multiboot image file size=%llu", static_cast<unsigned long long>(size));
        return kFlashOk;
    case platform::ImageFileRead::CannotOpen:
    case platform::ImageFileRead::NotRegular:
        LOG_INFO("Unable to open boot/multi-boot image file (%s)!", fileName);
        return kFlashCannotOpen;
    // Leaves the switch for the shared ending below, which logs the size and reports the file as
    // corrupt.
    case platform::ImageFileRead::TooLarge:
    case platform::ImageFileRead::ShortRead:
        break;
    }
    LOG_DEBUG("CNAOptionROMRegionUpdate: Multiboot image file size=%llu", static_cast<unsigned long long>(size));
    LOG_INFO("Selected file (%s) appears to be corrupted!", fileName);
    return kFlashFileCorrupt;
}

// The groups don't overlap, so their order is free. Results 24 and 28 count as success although
// they are not 0, and a number in no group, such as 8 or 17, becomes
// CNA_STATUS_SYSTEM_CALL_FAILED.
uint32_t flashResultStatus(uint32_t result) {
    if (result == 0 || result == 24 || result == 28) return CNA_STATUS_OK;
    if (inRange(result, 1, 4)) return CNA_STATUS_ACCESS_DENIED;
    if (result == 5 || result == 6 || result == 10 || inRange(result, 13, 15) || result == 22 || result == 23 ||
        inRange(result, 25, 27) || inRange(result, 29, 33))
        return CNA_STATUS_IMAGE_CORRUPT;
    if (result == 7 || result == 9) return CNA_STATUS_NOT_FOR_PORT_TYPE;
    if (result == 11 || result == 12 || result == 450 || result == 451) return CNA_STATUS_IMAGE_MISMATCH;
    if (result == 16 || result == 19 || result == 20 || inRange(result, 120, 122) || result == 124)
        return CNA_STATUS_NOT_SUPPORTED;
    if (result == 21) return CNA_STATUS_NOT_SUPPORTED_BY_OS;
    if (result == 34) return CNA_STATUS_FLASH_WRITE_ERROR;
    if (inRange(result, 35, 39) || inRange(result, 60, 65) || inRange(result, 160, 166) || result == 452 ||
        result == 453)
        return CNA_STATUS_FLASH_DATA_INVALID;
    return CNA_STATUS_SYSTEM_CALL_FAILED;
}

void describeImageTable(const Ilt& ilt, CardTypeSelection selection, CNA_FLASH_IMAGE_INFO* info) {
    tripleText(info->imageVersion, ilt.imageVersion());
    // The full count of the table, which can exceed the number of entries filled below; a reader
    // of `components` must also stop at CNA_FLASH_IMAGE_MAX_COMPONENTS.
    info->componentCount = ilt.regionCount();
    for (uint32_t i = 0; i < ilt.regionCount() && i < CNA_FLASH_IMAGE_MAX_COMPONENTS; ++i) {
        IltEntry entry = *ilt.region(i);
        CNA_FLASH_IMAGE_COMPONENT& component = info->components[i];
        component.regionCode = entry.regionCode;
        component.offset = entry.offset;
        component.size = entry.size;
        component.cardTypeMask = entry.cardTypeMask;
        // A selection of everything singles out no adapter, so the flag stays 0 for each component
        // then, even though the mask applies.
        component.forAdapter = !selection.all && selection.applies(entry.cardTypeMask) ? 1 : 0;
        tripleText(component.version, entry.version);
    }
}

void describeImageVersions(const Ilt& ilt, CardTypeSelection selection, CNA_FLASH_IMAGE_INFO* info) {
    for (uint32_t i = 0; i < ilt.regionCount(); ++i) {
        IltEntry entry = *ilt.region(i);
        if (!selection.applies(entry.cardTypeMask)) continue;
        // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFF00 plus size 0x200
        // would give 0x100 and pass. A range past the end of the file would make the subspan below
        // undefined.
        if (static_cast<uint64_t>(entry.offset) + entry.size > ilt.file().size()) continue;
        std::span<const uint8_t> c = ilt.file().subspan(entry.offset, entry.size);
        switch (entry.regionCode) {
        case kFlashRegionNicBootCode:
            describeBootCode(c, true, info);
            break;
        case kFlashRegionFcBootCode:
            describeBootCode(c, false, info);
            break;
        case kFlashRegionMpiFirmware:
            // The version is bytes 17 to 19, hence the minimum of 20 bytes. A shorter component
            // leaves the text as it was.
            if (c.size() >= 20) tripleText(info->mpiFirmwareVersion, c.data() + 17);
            break;
        case kFlashRegionEdcFirmware:
            if (c.size() >= 20) tripleText(info->phyFirmwareVersion, c.data() + 17);
            break;
        case kFlashRegionFcoeFirmware:
            if (c.size() >= 28) {
                // The three version bytes lie four apart, so they are gathered first: tripleText
                // reads neighbouring bytes. The last one, at 27, sets the minimum of 28.
                const uint8_t version[3] = {c[19], c[23], c[27]};
                tripleText(info->fcoeFirmwareVersion, version);
            }
            break;
        default:
            break;
        }
    }
}

// Runs the stages in order and stops at the first that fails. `info` keeps what the earlier stages
// wrote, so a refused file can still show its table and validated count, while the version texts
// are written only after everything has passed.
uint32_t checkImageStructure(std::span<const uint8_t> file, CNA_FLASH_IMAGE_INFO* info) {
    Ilt ilt;
    // No adapter: the default lists match nothing.
    uint32_t result = validateIltImageHeader(0, 0, file, &ilt);
    if (result != kFlashOk) return result;
    const CardTypeSelection all = CardTypeSelection::everyComponent();
    // Done before the checks below, so the table is reported even for a file they refuse.
    describeImageTable(ilt, all, info);
    if (!hasCardTypes(ilt)) {
        LOG_INFO("The image file names no card type: it matches no adapter!");
        return kFlashNoCardType;
    }
    const int count = howManyImagesForCardType(ilt, all);
    if (count == 0) {
        LOG_INFO("The image file holds no component!");
        return kFlashNoCardType;
    }
    ImageVersions versions;
    const int validated = validateImageComponents(ilt, all, &versions);
    // A negative count must not reach the cast: -1 would turn into 4294967295.
    info->validatedCount = validated > 0 ? static_cast<uint32_t>(validated) : 0;
    // Every component has to pass: 5 validated out of 6 is a failure.
    if (validated != count) return kFlashNotAllValidated;
    // Scratch space as large as the file, left uninitialised and released on return. The combining
    // is tried only for its outcome; the combined image is not kept.
    auto update = std::make_unique_for_overwrite<uint8_t[]>(file.size());
    HbaUpdateInfo hba;
    hba.subsystemVendorId = 0x1D6A;
    platform::CalendarTime now = platform::localCalendarTime();
    CombineResult combined = combineImageComponentsInBuffer(std::span<uint8_t>(update.get(), file.size()), ilt, all,
                                                            hba, {now.year, now.month, now.day, now.hour, now.minute});
    // Both are needed: no failure reported, and as many components combined as were validated.
    if (combined.failure != 0 || combined.combined != validated) return kFlashNotAllCombined;
    describeImageVersions(ilt, all, info);
    return kFlashOk;
}

}  // namespace cna

extern "C" {

// Only the whole image can be loaded, so any other region is refused before dispatch. The handle
// isn't resolved in this chain; the chosen branch receives it as given.
CNA_EXPORT uint32_t cnaLoadFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName, uint32_t region) {
    return cna::Export("cnaLoadFlashImage")
        .require(imageFileName)
        .requireThat(region == CNA_FLASH_REGION_ALL)
        .dispatch(cna::demo::loadFlashImage, cna::device::loadFlashImage, adapterHandle, imageFileName, region);
}

// The record is cleared after the null checks, since clearing writes through `info`, and before
// the adapter is looked up, so a bad handle does not leave old contents in it.
CNA_EXPORT uint32_t cnaCheckFlashImage(CNA_HANDLE adapterHandle, const char* imageFileName,
                                       CNA_FLASH_IMAGE_INFO* info) {
    return cna::Export("cnaCheckFlashImage")
        .require(imageFileName, info)
        .clear(info)
        .adapter(adapterHandle)
        .dispatch(cna::demo::checkFlashImage, cna::device::checkFlashImage, adapterHandle, imageFileName, info);
}

}  // extern "C"
