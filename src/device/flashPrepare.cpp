/*
 * Decides whether an adapter may take a flash image and builds the FlashPlan for it, without
 * writing to the flash. prepareFlashUpdate runs in a fixed order because each step feeds the next:
 * subsystem IDs pick the card type, the card type picks the components, these are validated in the
 * file and combined into the update buffer, and planWrites pairs them with regions of the layout
 * table. The first refusal ends the run and can leave the plan half filled. checkFunctionUpdatable
 * stands apart: prepareFlashUpdate does not call it, so callers that need the port and function
 * verdicts must ask for them.
 */
#include "device/flashPrepare.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "bootCode.h"
#include "cnaFlashUpdate.h"
#include "device/adapters.h"
#include "device/flashRegions.h"
#include "eventLog.h"
#include "platform/clock.h"

namespace cna {

namespace {

constexpr uint16_t kMakerVendorId = 0x1D6A;
constexpr uint16_t kEdcSubsystems[] = {0x0C31, 0x0C32, 0x0C33, 0x0C34};
// The subsystem device IDs of the adapters made for Dav; none are known
// yet, so no model text gets the "-S" suffix.
constexpr uint16_t kDavSubsystems[1] = {};
// The count is kept apart from the array because C++ has no arrays of length 0: the one element is
// a filler of 0, and a loop over the array itself would match a subsystem device ID of 0. With the
// count at 0, isDavAdapter returns false for any ID.
constexpr size_t kDavSubsystemCount = 0;

// Only 1 and 3 let checkFunctionUpdatable go on; 2, 4 and 7 all end in kFlashWrongPort, and the
// number itself is seen only in the debug log.
enum PortVerdict : uint32_t {
    kEnableFirst = 1,
    kDisableSecond = 2,
    kEnableThird = 3,
    kDisableFourth = 4,
    kVirtualOverride = 7,
};

// Reads exactly 8 bytes, so wwn must not be null or shorter. The text has 16 digits and 7 dashes,
// 23 characters plus the terminator, which fits the 32 bytes.
std::string wwnText(const uint8_t* wwn) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
                  wwn[5], wwn[6], wwn[7]);
    return text;
}

// Stops at the first zero byte or at size, so a fixed-size field filled to its last byte without a
// terminator is still read within its bounds. The cast is needed because std::iscntrl is undefined
// for negative values, which a plain char above 0x7F can have.
std::string withoutControls(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && text[i] != '\0'; ++i)
        if (!std::iscntrl(static_cast<unsigned char>(text[i]))) out += text[i];
    return out;
}

// A failed read is only logged and the function still returns a value, normally the starting 0, so
// callers cannot tell a failure from a real 0. Only the lower 16 bits are kept: 0x00010C31 becomes
// 0x0C31.
uint16_t variable(const ZelDevice& device, uint32_t which) {
    uint32_t value = 0;
    uint32_t status = zelLibrary().getVariableValue(device.deviceHandle, device.nvramRegion1, which, &value);
    if (status != ZE_OK) LOG_DEBUG("ZEGetVariableValue(%u) failed (0x%x) (%s)", which, status, zelErrorText(status));
    return static_cast<uint16_t>(value);
}

bool isDavAdapter(uint16_t subsystemVendorId, uint16_t subsystemDeviceId) {
    if (subsystemVendorId != kMakerVendorId) return false;
    for (size_t i = 0; i < kDavSubsystemCount; ++i) {
        if (kDavSubsystems[i] != subsystemDeviceId) continue;
        LOG_DEBUG("DAV adapter detected (SSVID/SSDID = 0x%04x/0x%04x)\n", subsystemVendorId, subsystemDeviceId);
        return true;
    }
    return false;
}

// The result is stored in FlashPlan::edcCapable, where planWrites uses it to plan or pass over an
// EDC component. Vendor, function and subsystem device must all fit: 0x1D6A with 0x0C33 on the
// FCoE function gives true, the same with 0x0C35 gives false.
bool isEdcUpdateSupported(const ZelDevice& device, uint16_t subsystemVendorId, uint16_t subsystemDeviceId) {
    LOG_DEBUG("isEDCUpdateSupported: ssdid=0x%04x ssvid=0x%04x", subsystemDeviceId, subsystemVendorId);
    bool supported = false;
    if (subsystemVendorId == kMakerVendorId &&
        (device.chip.deviceId == kNicFunctionDeviceId || device.chip.deviceId == kFcoeFunctionDeviceId))
        for (uint16_t id : kEdcSubsystems) supported = supported || id == subsystemDeviceId;
    LOG_DEBUG("isEDCUpdateSupported: %s", supported ? "EDC update supported" : "EDC update not supported");
    return supported;
}

// CheckAdapterFlashUpdateStatus
uint32_t portVerdict(const ZelDevice& device, const std::string& model) {
    const uint32_t count = device.functionCount;
    const uint32_t position = device.functionPosition;
    const int instance = static_cast<int>(device.deviceNumber);
    const std::string wwn = wwnText(device.port0.portWwn);
    uint32_t verdict;
    // With two functions, any position but 1 counts as the second port. With another count the
    // position decides: 1 gives kEnableFirst, 3 and 5 give kEnableThird, 2 gives kDisableSecond,
    // and 4, 6 and also 0 give kDisableFourth. An adapter with a single function at position 1
    // therefore passes.
    if (count == 2) {
        verdict = position == 1 ? kEnableFirst : kDisableSecond;
        if (verdict == kEnableFirst)
            LOG_DEBUG("Enable update on the first port of a multi-port HBA (Port %d: %s %s)\n", instance, model.c_str(),
                      wwn.c_str());
        else
            LOG_DEBUG("Disable update on second port of multiport HBA (Port %d: %s %s)\n", instance, model.c_str(),
                      wwn.c_str());
    } else {
        LOG_DEBUG("Port index = %d - HBA %s\n", static_cast<int>(position), wwn.c_str());
        if (position == 1) {
            verdict = kEnableFirst;
        } else if (position % 2 == 1) {
            verdict = kEnableThird;
            LOG_DEBUG("Enable update on the third port of a multi-port HBA (Port %d: %s %s)\n", instance, model.c_str(),
                      wwn.c_str());
        } else if (position == 2) {
            verdict = kDisableSecond;
            LOG_DEBUG("Disable update on the second port of a multi-port HBA (Port %d: %s %s)\n", instance,
                      model.c_str(), wwn.c_str());
        } else {
            verdict = kDisableFourth;
            LOG_DEBUG("Disable update on the fourth port of a multi-port HBA (Port %d: %s %s)\n", instance,
                      model.c_str(), wwn.c_str());
        }
    }
    // Stands last so that it replaces whatever the position gave: a node of kind 4 at position 1
    // ends with 7 instead of 1, and checkFunctionUpdatable refuses it.
    if (device.node.nodeKind == 4) verdict = kVirtualOverride;
    return verdict;
}

// doCHPCheckForOptionROM
uint32_t functionVerdict(const ZelDevice& device) {
    // checkFunctionUpdatable accepts 9 alone; 7 and 6 are refused with the same code and message
    // and differ only in the debug log.
    if (device.chip.deviceId == kFcoeFunctionDeviceId) return 9;
    if (device.chip.deviceId == kNicFunctionDeviceId) return 7;
    return 6;
}

// "N/A" for a version text whose numbers are all 0.
std::string versionOrNa(const std::string& text) {
    // One digit from 1 to 9 anywhere keeps the whole text: "2.00" stays as it is, while "0.00" and
    // an empty text become "N/A".
    for (char c : text)
        if (c >= '1' && c <= '9') return text;
    return "N/A";
}

void logCurrentVersions(const ZelDevice& device) {
    const ZE_NODE_PROPERTY& node = device.node;
    const std::string bios = versionOrNa(withoutControls(node.optionRomVersion, sizeof node.optionRomVersion));
    // Each text stays "N/A" unless its versionValid bit is set, so numbers not marked valid are
    // never shown as a version. Minor parts get two digits: major 3 and minor 5 give "3.05".
    char fcode[16] = "N/A", efi[16] = "N/A", firmware[16] = "N/A";
    if (node.versionValid & ZE_VERSION_FCODE)
        std::snprintf(fcode, sizeof fcode, "%d.%02d", node.fcodeMajor, node.fcodeMinor);
    if (node.versionValid & ZE_VERSION_EFI) std::snprintf(efi, sizeof efi, "%d.%02d", node.efiMajor, node.efiMinor);
    if (node.versionValid & ZE_VERSION_FIRMWARE)
        std::snprintf(firmware, sizeof firmware, "%d.%02d.%02d", node.firmwareMajor, node.firmwareMinor,
                      node.firmwareSub);
    LOG_INFO("BIOS Version                      : %s", bios.c_str());
    LOG_INFO("Driver Firmware Version           : %s",
             withoutControls(node.firmwareVersion, sizeof node.firmwareVersion).c_str());
    LOG_INFO("Flash BIOS Version                : %s", bios.c_str());
    LOG_INFO("Flash FCode Version               : %s", fcode);
    LOG_INFO("Flash EFI Version                 : %s", efi);
    LOG_INFO("Flash Firmware Version            : %s", firmware);
}

// The refusal of steps that read, match and validate the file.
uint32_t refuse(uint32_t result, const ZelDevice& device, const FlashPlan& plan, const char* fileName) {
    const int instance = static_cast<int>(device.deviceNumber);
    // The result goes back unchanged, so a caller can log and return in one statement. The first
    // two messages take the subsystem IDs from the plan, which must hold them by then; a code
    // without a case passes without a message.
    switch (result) {
    case kFlashSignatureWrong:
        LOG_INFO("Unable to validate signature to match with current adapter (Instance=%d ssdid=0x%x ssvid=0x%x)!",
                 instance, plan.subsystemDeviceId, plan.subsystemVendorId);
        break;
    case kFlashNoCardType:
        LOG_INFO("Unable to find card type that matches current adapter (Instance=%d ssdid=0x%x ssvid=0x%x)!", instance,
                 plan.subsystemDeviceId, plan.subsystemVendorId);
        break;
    case kFlashNotAllValidated:
        LOG_INFO("Failed to validate multiboot image file '%s'!", fileName);
        break;
    case kFlashNotAllCombined:
        LOG_INFO("Failed to modify multiboot image file '%s'!", fileName);
        break;
    case kFlashFileCorrupt:
        LOG_INFO("Selected file (%s) appears to be corrupted!", fileName);
        break;
    default:
        break;
    }
    return result;
}

// The region list of the adapter, read for the update: 0 or 37.
uint32_t checkRegionList(const ZelDevice& device, uint32_t region) {
    std::vector<ZE_OPTION_ROM_ENTRY> list;
    uint32_t status = readRegionList(zelLibrary(), device.deviceHandle, &list);
    if (status != ZE_OK) {
        LOG_INFO("Unable to get flash update layout of this HBA (Instance %d). Error=(x%x) (%s)!",
                 static_cast<int>(device.deviceNumber), status, zelErrorText(status));
        return kFlashLayoutUnreadable;
    }
    if (list.empty()) {
        LOG_INFO("Specified flash update region is invalid!");
        return kFlashLayoutUnreadable;
    }
    // The requested region is looked up for the log only: a list without it still gives kFlashOk.
    // What stops an update here is a list that cannot be read or is empty.
    for (const ZE_OPTION_ROM_ENTRY& entry : list)
        if (entry.regionCode == region)
            LOG_DEBUG("CNAOptionROMRegionUpdate: Current Region=0x%0xx, Current Region Size=0x%x (%d)", region,
                      entry.regionSize, static_cast<int>(entry.regionSize));
    return kFlashOk;
}

// Every component goes into a region of the FLT that holds it (the boot
// code with the table behind it), and both VPDs have their region: checked
// before the first write, so a refusal leaves the flash as it was.
uint32_t planWrites(const ZelDevice& device, FlashPlan* plan) {
    // Reads the plan's table, cardType, edcCapable and flt, so all four must be set before the
    // call. Writes are appended while the loop runs, so after a refusal plan->writes may already
    // hold earlier components; go by the result code before using the list.
    const int instance = static_cast<int>(device.deviceNumber);
    // Pairs each VPD region code with the plan field that receives its entry, so one body serves
    // both.
    for (const auto& [code, target] :
         {std::pair{kFlashRegionFcVpd0, &plan->fcVpd}, std::pair{kFlashRegionNicVpd0, &plan->nicVpd}}) {
        std::optional<FltEntry> entry = getFlashLayoutEntryByRegionCode(plan->flt, code);
        if (!entry) {
            LOG_INFO("Unable to validate flash layout tables of specify HBA %d - %s!", instance,
                     plan->modelText.c_str());
            return kFlashNoLayoutTable;
        }
        *target = *entry;
    }
    const CardTypeSelection selection = CardTypeSelection::of(plan->cardType);
    for (uint32_t i = 0; i < plan->table.regionCount(); ++i) {
        IltEntry component = *plan->table.region(i);
        if (!selection.applies(component.cardTypeMask)) continue;
        // Tested before the region lookup, so that a layout table without an EDC region does not
        // cause a refusal over a component this adapter would not get anyway.
        if (component.regionCode == kFlashRegionEdcFirmware && !plan->edcCapable) {
            LOG_DEBUG("CNAOptionROMRegionUpdate: Skipping region 0x%X, the adapter takes no PHY firmware",
                      component.regionCode);
            continue;
        }
        std::optional<FltEntry> region =
            getFlashLayoutEntryByRegionCode(plan->flt, static_cast<uint8_t>(component.regionCode));
        if (!region) {
            LOG_INFO("Unable to complete flash update on HBA Instance %d - %s (Region not found 0X%X)!", instance,
                     plan->modelText.c_str(), component.regionCode);
            return kFlashRegionNotFound;
        }
        const bool boot =
            component.regionCode == kFlashRegionNicBootCode || component.regionCode == kFlashRegionFcBootCode;
        // Summed in 64 bits because a size near 4 GiB plus the table length would wrap in 32 bits
        // and pass the test. For example, boot code of 0x1FF00 bytes with a table of 0x200 needs
        // 0x20100 and is refused by a region of 0x20000, though the code alone would fit.
        const uint64_t needed = static_cast<uint64_t>(component.size) + (boot ? plan->table.tableLength() : 0);
        if (needed > region->length) {
            LOG_INFO(
                "Unable to complete flash update on HBA Instance %d - %s (Region 0X%X holds 0x%x bytes, the image "
                "needs 0x%llx)!",
                instance, plan->modelText.c_str(), component.regionCode, region->length,
                static_cast<unsigned long long>(needed));
            return kFlashRegionNotFound;
        }
        plan->writes.push_back({component, *region});
    }
    return kFlashOk;
}

}  // namespace

std::string flashModelText(const ZelDevice& device) {
    std::string text;
    for (size_t i = 0; i < sizeof device.node.model && device.node.model[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(device.node.model[i]);
        // Blanks are neither alphanumeric nor punctuation and drop out here together with the
        // control characters, which is why the texts searched for below are written without
        // blanks.
        if (std::isalnum(c) || std::ispunct(c)) text += static_cast<char>(c);
    }
    const bool productLine = text.find("IBM") != std::string::npos || text.find("FCEC") != std::string::npos ||
                             text.find("FCI/O-CARD2Gb/s") != std::string::npos;
    // Added only when it is not there yet: "FCEC 12" has become "FCEC12" by now and ends as
    // "FCEC12-5917", while a model that already contains "-5917" stays as it is.
    if (productLine && text.find("-5917") == std::string::npos) text += "-5917";
    const uint16_t ssvid = variable(device, ZE_VARIABLE_SUBSYSTEM_VENDOR_ID);
    const uint16_t ssdid = variable(device, ZE_VARIABLE_SUBSYSTEM_DEVICE_ID);
    if (isDavAdapter(ssvid, ssdid) && text.find("-S") == std::string::npos) text += "-S";
    // The cut comes after the suffixes, so a long model can lose part of them: 29 characters plus
    // "-5917" make 34, and only "-5" of the suffix remains.
    if (text.size() > 31) text.resize(31);
    return text;
}

// Both verdicts are worked out and logged before either is judged, so the debug log shows the two
// together. The function is judged first: a NIC function on the second port gets kFlashNotCapable,
// an FCoE function there gets kFlashWrongPort.
uint32_t checkFunctionUpdatable(const ZelDevice& device, const std::string& modelText) {
    const uint32_t port = portVerdict(device, modelText);
    LOG_DEBUG("updateOptionROMSingleHBA: CheckAdapterFlashUpdateStatus returns %d", static_cast<int>(port));
    const uint32_t function = functionVerdict(device);
    LOG_DEBUG("updateOptionROMSingleHBA: doCHPCheckForOptionROM returns %d", static_cast<int>(function));
    const int instance = static_cast<int>(device.deviceNumber);
    if (function != 9) {
        LOG_INFO("Flash update/save operation is not supported with this HBA (Instance %d - %s)!", instance,
                 modelText.c_str());
        return kFlashNotCapable;
    }
    if (port != kEnableFirst && port != kEnableThird) {
        LOG_INFO("Please specify HBA instance/WWPN of physical port 1/3 for flash operation (%d - %s)!", instance,
                 modelText.c_str());
        return kFlashWrongPort;
    }
    return kFlashOk;
}

uint32_t prepareFlashUpdate(const ZelDevice* device, const char* fileName, uint32_t region, FlashPlan* plan,
                            CNA_FLASH_IMAGE_INFO* info) {
    if (device == nullptr) {
        LOG_INFO("Unable to locate the specified HBA!");
        return kFlashNoDevice;
    }
    // Set ahead of the refusals below, so the plan carries the model text for the caller's
    // messages even when the update is turned down, except for a null device.
    plan->modelText = flashModelText(*device);
    if (device->node.nodeKind == ZE_NODE_KIND_VIRTUAL_PORT) {
        LOG_INFO("Option is not available with virtual port HBA (%s)!", wwnText(device->port0.portWwn).c_str());
        return kFlashVirtualPort;
    }
    // A failed read does not end the update here; the ID then goes on as it is, and matching it
    // against the image decides. refuse() also takes both IDs from the plan.
    plan->subsystemDeviceId = variable(*device, ZE_VARIABLE_SUBSYSTEM_DEVICE_ID);
    plan->subsystemVendorId = variable(*device, ZE_VARIABLE_SUBSYSTEM_VENDOR_ID);
    LOG_INFO("Validating Flash Image File...");
    std::vector<uint8_t> file;
    uint32_t result = readMultiBootFile(fileName, &file);
    if (result != kFlashOk) return result;
    HbaUpdateInfo hba;
    hba.subsystemVendorId = plan->subsystemVendorId;
    hba.subsystemDeviceId = plan->subsystemDeviceId;
    hba.deviceNumber = device->deviceNumber;
    hba.requestedRegion = region;
    std::memcpy(hba.model, device->node.model, sizeof hba.model - 1);
    if ((result = checkRegionList(*device, region)) != kFlashOk) return result;
    try {
        // As large as the file because components keep their file offsets in it. The bytes start
        // uninitialized, so nothing may read the buffer before combineImageComponentsInBuffer has
        // filled it.
        plan->updateBytes = std::make_unique_for_overwrite<uint8_t[]>(file.size());
        plan->updateSize = file.size();
    } catch (const std::bad_alloc&) {
        LOG_INFO("Unable to allocate memory for read buffer!");
        return kFlashNoMemory;
    }

    Ilt ilt;
    result = validateIltImageHeader(plan->subsystemDeviceId, plan->subsystemVendorId, file, &ilt);
    if (result != kFlashOk) return refuse(result, *device, *plan, fileName);
    std::optional<uint16_t> cardType = getMyCardTypeFromCardList(ilt, plan->subsystemDeviceId, plan->subsystemVendorId);
    if (!cardType) {
        LOG_DEBUG(
            "CNAOptionROMRegionUpdate: Unable to find card type that matches current adapter (ssdid=0x%x "
            "ssvid=0x%x)!",
            plan->subsystemDeviceId, plan->subsystemVendorId);
        return refuse(kFlashNoCardType, *device, *plan, fileName);
    }
    plan->cardType = *cardType;
    const CardTypeSelection selection = CardTypeSelection::of(plan->cardType);
    // Filled before validation, so the caller also sees the contents of an image that is refused
    // further down. A matched of 1 says that a card type was found, not that the components are
    // intact.
    if (info != nullptr) {
        describeImageTable(ilt, selection, info);
        info->matched = 1;
        info->cardType = plan->cardType;
    }
    plan->componentCount = howManyImagesForCardType(ilt, selection);
    if (plan->componentCount == 0) {
        // Nothing would be written, and the VPD would be given versions
        // that are not on the adapter.
        LOG_INFO("The image file '%s' holds no component for this adapter (card type 0x%x)!", fileName, plan->cardType);
        return kFlashNoCardType;
    }
    logCurrentVersions(*device);

    const int validated = validateImageComponents(ilt, selection, &plan->versions);
    // A negative count is shown as 0 in info, while the signed comparison below still sees the
    // negative value and refuses it.
    if (info != nullptr) info->validatedCount = validated > 0 ? static_cast<uint32_t>(validated) : 0;
    // All or nothing: with 5 components for the card type and 4 validated, the whole image is
    // refused rather than written in part.
    if (validated != plan->componentCount) {
        LOG_DEBUG("CNAOptionROMRegionUpdate: Failed to verify all images!");
        return refuse(kFlashNotAllValidated, *device, *plan, fileName);
    }
    platform::CalendarTime now = platform::localCalendarTime();
    CombineResult combined = combineImageComponentsInBuffer(plan->update(), ilt, selection, hba,
                                                            {now.year, now.month, now.day, now.hour, now.minute});
    if (combined.failure != 0 || combined.combined != validated) {
        LOG_DEBUG("CNAOptionROMRegionUpdate: Failed to modify all images!");
        return refuse(kFlashNotAllCombined, *device, *plan, fileName);
    }
    // From here on the update buffer holds everything the writes need.
    std::vector<uint8_t>().swap(file);
    // ilt was made from the file bytes just released, so from here on plan->table takes its place.
    // It lies over updateBytes, which must live as long as the table is used.
    Ilt::open(plan->update(), &plan->table);
    if (info != nullptr) describeImageVersions(plan->table, selection, info);

    plan->edcCapable = isEdcUpdateSupported(*device, plan->subsystemVendorId, plan->subsystemDeviceId);
    // The numbers createFlashLayout returns, 11 to 22, are folded into one result; which step
    // failed is told only by its debug messages.
    if (createFlashLayout(zelLibrary(), device->deviceHandle, &plan->flt) != 0) {
        LOG_INFO("Unable to validate flash layout tables of specify HBA %d - %s!",
                 static_cast<int>(device->deviceNumber), plan->modelText.c_str());
        return kFlashNoLayoutTable;
    }
    result = planWrites(*device, plan);
    // Components are marked only once the whole plan stands, so a refused plan marks none and a
    // skipped EDC component stays unmarked. Offset and region code must both agree, which tells
    // apart two components meant for the same region.
    if (info != nullptr && result == kFlashOk) {
        for (const PlannedWrite& write : plan->writes)
            for (uint32_t i = 0; i < info->componentCount && i < CNA_FLASH_IMAGE_MAX_COMPONENTS; ++i)
                if (info->components[i].offset == write.component.offset &&
                    info->components[i].regionCode == write.component.regionCode)
                    info->components[i].written = 1;
    }
    return result;
}

}  // namespace cna
