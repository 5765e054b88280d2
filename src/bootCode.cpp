/*
 * Parses chains of PCI expansion ROM images, reads their code revisions, checks their device IDs
 * and patches an FC chain in place. getHeaderAndData checks one image and fills a RomImage;
 * walkRomChain calls it at each start position and hands the record to a visitor, whose results
 * collect in captured locals. How the walk ended then decides the return value, so a visitor that
 * stops must leave its reason behind. The single-image helpers rely on offsets that
 * getHeaderAndData has already bounded.
 */
#include "bootCode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byteOrder.h"
#include "eventLog.h"

namespace cna {

namespace {

// Ends right behind the 16-bit pointer at 0x18 (0x18 + 2 = 0x1A), so one size check covers the
// pointer read too.
constexpr size_t kRomHeaderSize = 0x1A;
constexpr size_t kPcirSize = 0x18;
constexpr size_t kImageUnit = 512;

// The x86 image's patched bytes: the model text area and its last byte.
constexpr size_t kModelStart = 68;
// Inclusive: 68 to 86 are 19 bytes, 18 for text and one for the space that closes it.
constexpr size_t kModelEnd = 86;
constexpr size_t kModelChars = 18;

const char kFcoeChipName[] = "CHP7321";

void storePair(uint8_t (&pair)[2], const RomImage& image) {
    pair[0] = image.major;
    pair[1] = image.minor;
}

// The hardware-type text: the chip name without "CHP" when it has it.
const char* hardwareType(const char* chipName) {
    // "CHP7321" gives "7321".
    const char* found = std::strstr(chipName, "CHP");
    return found != nullptr ? found + 3 : chipName;
}

}  // namespace

bool getHeaderAndData(std::span<const uint8_t> buffer, size_t start, RomImage* image) {
    // The start is compared first because the unsigned subtraction would wrap for a start behind
    // the buffer's end.
    if (start > buffer.size() || buffer.size() - start < kRomHeaderSize) return false;
    const uint8_t* rom = buffer.data() + start;
    if (rom[0] != 0x55 || rom[1] != 0xAA) return false;
    size_t pcirOffset = le16(rom + 0x18);
    // The offset comes from the image and may be up to 65535, so it is bounded before the
    // subtraction, as the start was.
    if (buffer.size() - start < pcirOffset || buffer.size() - start - pcirOffset < kPcirSize) return false;
    const uint8_t* pcir = rom + pcirOffset;
    if (std::memcmp(pcir, "PCIR", 4) != 0) return false;
    uint16_t deviceId = le16(pcir + 6);
    uint8_t codeType = pcir[0x14];
    if (deviceId >= 1 && deviceId <= 3) return false;
    if (codeType != kCodeTypeX86 && codeType != kCodeTypeFCode && codeType != kCodeTypeEfi) return false;
    // The field counts units of 512 bytes: 3 means 1536 bytes.
    size_t length = static_cast<size_t>(le16(pcir + 0x10)) * kImageUnit;
    // A zero length would keep the walk on the same image, and a PCI data structure reaching past
    // the image would belong partly to the next one.
    if (length == 0 || pcirOffset + kPcirSize > length || length > buffer.size() - start) return false;
    // The record is written only after all checks, so a refused image leaves it untouched.
    image->start = start;
    image->pcir = start + pcirOffset;
    image->deviceId = deviceId;
    image->codeType = codeType;
    // The revision is stored low byte first: 05 02 reads as major 2, minor 5.
    image->minor = pcir[0x12];
    image->major = pcir[0x13];
    image->last = (pcir[0x15] & 0x80) != 0;
    image->length = length;
    return true;
}

std::optional<size_t> getImageChainEnd(std::span<const uint8_t> buffer) {
    size_t end = 0;
    // Each image overwrites the end, so the last one visited decides: images of 512 and 1024 bytes
    // give 1536.
    ChainWalk walk = walkRomChain(buffer, [&](const RomImage& image) {
        end = image.start + image.length;
        return true;
    });
    if (walk != ChainWalk::Last) return std::nullopt;
    return end;
}

uint32_t getImageVersions(std::span<const uint8_t> buffer, ImageVersions* versions, uint16_t bootCodeType) {
    if (bootCodeType != kNicFunctionDeviceId && bootCodeType != kFcoeFunctionDeviceId) {
        LOG_DEBUG("GetImageVersions: Invalid BOOTCODE Type %04X", bootCodeType);
        return 4;
    }
    const bool nic = bootCodeType == kNicFunctionDeviceId;
    // Revisions are stored while the walk runs. A chain that breaks later returns 3 with the
    // earlier images' fields already filled, and of two images of one code type the later one
    // stays.
    ChainWalk walk = walkRomChain(buffer, [&](const RomImage& image) {
        switch (image.codeType) {
        case kCodeTypeX86:
            storePair(nic ? versions->nicPxe : versions->fcBios, image);
            LOG_DEBUG(
                nic ? "GetImageVersions: PxeBoot Version : %02d.%02d" : "GetImageVersions: Bios Version : %02d.%02d",
                image.major, image.minor);
            break;
        case kCodeTypeFCode:
            storePair(nic ? versions->nicFcode : versions->fcFcode, image);
            LOG_DEBUG(
                nic ? "GetImageVersions: PxeBoot Version : %02d.%02d" : "GetImageVersions: Fcode Version : %02d.%02d",
                image.major, image.minor);
            break;
        // Only EFI is left here, since getHeaderAndData admits no code types but 0, 1 and 3.
        default:
            storePair(nic ? versions->nicEfi : versions->fcEfi, image);
            LOG_DEBUG(
                nic ? "GetImageVersions: PxeBoot Version : %02d.%02d" : "GetImageVersions: EFI Version : %02d.%02d",
                image.major, image.minor);
            break;
        }
        return true;
    });
    if (walk == ChainWalk::Last) return 0;
    LOG_DEBUG("GetImageVersions: GetHeaderAndData FALSE");
    return 3;
}

uint32_t validateEfi(std::span<const uint8_t> buffer, const RomImage& image, const char* adapterDeviceIdText) {
    if (image.start + 2 > buffer.size() || buffer[image.start] != 0x55 || buffer[image.start + 1] != 0xAA) return 23;
    char high[3];
    std::snprintf(high, sizeof high, "%02x", buffer[image.pcir + 7]);
    // Byte 7 is the high byte of the device ID. For 0x7320 it is 0x73, and its second digit '3'
    // matches the '3' in "7320"; a high byte such as 0x15 passes through the '5'.
    if (adapterDeviceIdText[1] == high[1] || high[1] == '5') return 0;
    return 11;
}

uint32_t validateNicFCode(std::span<const uint8_t> buffer, const RomImage& image, uint16_t deviceId) {
    char adapter[5];
    std::snprintf(adapter, sizeof adapter, "%04x", deviceId);
    char imageText[5];
    // The ID is stored low byte first, so the bytes are printed in reverse: 20 73 becomes "7320",
    // the order in which the adapter's text is written.
    std::snprintf(imageText, sizeof imageText, "%02x%02x", buffer[image.pcir + 7], buffer[image.pcir + 6]);
    return std::memcmp(adapter, imageText, 4) == 0 ? 0 : 11;
}

bool validateAllPciHeaders(std::span<const uint8_t> buffer, uint16_t bootCodeType) {
    const bool nic = bootCodeType == kNicFunctionDeviceId;
    char adapterText[5];
    std::snprintf(adapterText, sizeof adapterText, "%04X", bootCodeType);
    ChainWalk walk = walkRomChain(buffer, [&](const RomImage& image) {
        bool refused = false;
        if (!nic) {
            LOG_DEBUG(image.codeType == kCodeTypeX86   ? "ValidateAllPciHeaders: Validate BIOS Image Done"
                      : image.codeType == kCodeTypeEfi ? "ValidateAllPciHeaders: Validate EFI Image"
                                                       : "ValidateAllPciHeaders: Validate FCODE Image");
            // Without the NIC type no device ID is compared; the walk itself still checks the
            // structure of each image.
            return true;
        }
        if (image.codeType == kCodeTypeX86) {
            LOG_DEBUG("ValidateAllPciHeaders: Validate NIC/BIOS Image");
            refused = image.deviceId != kNicFunctionDeviceId;
        } else if (image.codeType == kCodeTypeEfi) {
            LOG_DEBUG("ValidateAllPciHeaders: Validate NIC/EFI Image");
            if (validateEfi(buffer, image, adapterText) != 0) {
                LOG_DEBUG("ValidateAllPciHeaders: [ERROR] ERROR_MISMATCH_SSID");
                return false;
            }
        } else {
            LOG_DEBUG("ValidateAllPciHeaders: Validate NIC/FCODE Image");
            refused = validateNicFCode(buffer, image, kNicFunctionDeviceId) != 0;
        }
        if (refused) LOG_DEBUG("ValidateAllPciHeaders: [ERROR] ERROR_INVALID_SSID");
        return !refused;
    });
    // A stopped walk needs no message here, because the visitor has logged its reason.
    if (walk == ChainWalk::Invalid) LOG_DEBUG("ValidateAllPciHeaders: Last Image not found\n");
    return walk == ChainWalk::Last;
}

uint32_t updateImage(uint16_t subsystemDeviceId, uint16_t subsystemVendorId, std::span<uint8_t> image,
                     const char* modelText, const char* chipName) {
    (void)subsystemDeviceId;
    // Every image is at least 512 bytes (getHeaderAndData), so the patched
    // bytes up to the model area's end lie inside it.
    if (image.size() <= kModelEnd) return 22;
    std::memset(image.data() + kModelStart, 0, kModelEnd - kModelStart + 1);
    // Capped at 18 so that the space behind the text lands on byte 86 at the latest. "ABC" fills
    // 68 to 70, the space goes to 71, and 72 to 86 stay zero.
    size_t modelLength = std::min(std::strlen(modelText), kModelChars);
    std::memcpy(image.data() + kModelStart, modelText, modelLength);
    image[kModelStart + modelLength] = 0x20;
    char type[5] = {};
    // Cuts the text to four characters; a shorter one leaves zeros behind it, so the copy of four
    // bytes below has a defined source.
    std::snprintf(type, sizeof type, "%s", hardwareType(chipName));
    std::memcpy(image.data() + 9, type, 4);
    // The chip is checked after the model and type bytes are written, so a return of 9 leaves
    // those changed.
    if (std::strcmp(chipName, kFcoeChipName) != 0) {
        LOG_ERROR("UpdateImage: Unknown hardware type (%s)!", chipName);
        return 9;
    }
    image[20] = 0x32;
    putLe16(image.data() + 42, kFcoeFunctionDeviceId);
    putLe16(image.data() + 32, subsystemVendorId);
    return 0;
}

uint32_t updateImageDeviceId(std::span<uint8_t> image, size_t pcir, const char* chipName, const char* caller) {
    if (std::strcmp(chipName, kFcoeChipName) != 0) {
        // The caller's name matters only for this message; the result is the same for each caller.
        if (std::strcmp(caller, "updateImageFCode") == 0)
            LOG_ERROR("updateImageFCode: Unknown hardware type (%s)!", chipName);
        return 9;
    }
    // The ID occupies bytes 6 and 7 of the structure, hence the 8.
    if (pcir + 8 > image.size()) return 22;
    putLe16(image.data() + pcir + 6, kFcoeFunctionDeviceId);
    return 0;
}

uint32_t updateAllPciHeaders(std::span<uint8_t> buffer, uint16_t subsystemVendorId, uint16_t subsystemDeviceId,
                             uint16_t deviceId, const char* modelText) {
    char chipName[16];
    // Only a device ID of 0x7321 yields the name "CHP7321" that the patchers accept.
    std::snprintf(chipName, sizeof chipName, "CHP%04X", deviceId);
    LOG_DEBUG("UpdateAllPciHeaders: Entry for %s!", chipName);
    uint32_t result = 0;
    ChainWalk walk = walkRomChain(buffer, [&](const RomImage& image) {
        // The patchers see just this image, so their positions count from its ROM header and the
        // PCI data structure's position is converted to match.
        std::span<uint8_t> bytes = buffer.subspan(image.start, image.length);
        const size_t pcir = image.pcir - image.start;
        if (image.codeType == kCodeTypeX86) {
            LOG_DEBUG("UpdateAllPciHeaders: Updating BIOS Image");
            result = updateImage(subsystemDeviceId, subsystemVendorId, bytes, modelText, chipName);
        } else if (image.codeType == kCodeTypeEfi) {
            LOG_DEBUG("UpdateAllPciHeaders: Updating EFI Image");
            result = updateImageDeviceId(bytes, pcir, chipName, "UpdateImageEFI");
        } else {
            LOG_DEBUG("UpdateAllPciHeaders: Updating FCODE Image");
            result = updateImageDeviceId(bytes, pcir, chipName, "updateImageFCode");
        }
        if (result == 9) LOG_DEBUG("UpdateAllPciHeaders: [ERROR] ERROR_UNKNOWN_HBA");
        // Stopping here ends the walk as Stopped, which lets the final return pass the patcher's
        // own code on.
        if (result != 0) return false;
        // The patched bytes are the maker's fields; one that lands on the
        // chain's own structure would break the chain on the adapter.
        RomImage patched;
        // For example, a PCI data structure at offset 64 would have its length and code type, at
        // 80 and 84, overwritten by the model area. The device ID is left out of the comparison
        // because the patch is meant to change it.
        if (!getHeaderAndData(buffer, image.start, &patched) || patched.length != image.length ||
            patched.last != image.last || patched.codeType != image.codeType || patched.pcir != image.pcir) {
            result = 22;
            return false;
        }
        if (image.last) LOG_DEBUG("UpdateAllPciHeaders: Last Image Udpated");
        return true;
    });
    // The result may still be 0 here, as the images before the break were patched without trouble.
    if (walk == ChainWalk::Invalid) return 22;
    return result;
}

}  // namespace cna
