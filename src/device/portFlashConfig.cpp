// Normal branches of the flash-kept port settings. A getter reads the
// adapter's port configuration region afresh; a setter reads it, changes
// only its own bits of the port's section, seals the checksums and writes
// the whole region back in one update, under the adapter's flash lock so
// that a change made meanwhile by another thread or process is not undone.
// A region whose lengths do not fit its size is refused before any byte
// of it is read or changed.
#include "device/portFlashConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressText.h"
#include "cnaDemo.h"
#include "cnaPorts.h"
#include "cnaUtil.h"
#include "cnaWMI.h"
#include "device/adapters.h"
#include "device/flashRegions.h"
#include "device/portFlashRegion.h"
#include "device/portInstanceNames.h"
#include "eventLog.h"
#include "propertiesKeys.h"

namespace cna::device {

namespace {

// The pause mode is a two-bit number in bits 5 and 6 of the flags word, next to the DCBX bit.
// Flags of 0x50 mean mode 2 (priority) with DCBX enabled.
constexpr uint32_t kPauseModeShift = 5;
constexpr uint32_t kPauseModeMask = 0x3u << kPauseModeShift;
constexpr uint32_t kPauseNone = 0;
constexpr uint32_t kPauseLink = 1;
constexpr uint32_t kPausePriority = 2;
// Can be found in flash, but the setters here store only one of the other three modes.
constexpr uint32_t kPauseBoth = 3;
constexpr uint32_t kDcbxEnabledBit = 1u << 4;

constexpr uint32_t kBandwidthPercentMask = 0x7F;
constexpr uint32_t kStrictPriorityBit = 1u << 7;
constexpr uint32_t kClassOfServiceShift = 8;
constexpr uint32_t kClassOfServiceMask = 0x7u << kClassOfServiceShift;
constexpr uint32_t kBandwidthFlag1Bit = 1u << 11;
constexpr uint32_t kBandwidthFlag2Bit = 1u << 16;
// The bits setBandwidthConfig replaces, 0x10FFF together. Bits 12 to 15 and those above 16 belong
// to none of these fields and must survive a write.
constexpr uint32_t kBandwidthFields =
    kBandwidthPercentMask | kStrictPriorityBit | kClassOfServiceMask | kBandwidthFlag1Bit | kBandwidthFlag2Bit;

constexpr uint32_t kFlashRegionPort0Fcoe = 0x15;
constexpr uint32_t kFlashRegionPort1Fcoe = 0x17;
// Where the six address bytes start within a port's FCoE region.
constexpr size_t kFcoeMacOffset = 64;
// One less than the array, which leaves room for the terminating zero.
constexpr size_t kAliasChars = sizeof(CNA_FCOE_LINKAGE::alias) - 1;

// The two families of log texts: the flow control and bandwidth settings
// ("Port Configuration Param"), and DCBX, class of service and the DCBX
// parameter block ("PortConfig").
enum class Texts { Param, Config };

// Takes a CNA status, unlike logWriteFailure, which takes a result of the device library. The two
// number ranges have different text functions and must not be swapped.
void logReadFailure(Texts texts, uint32_t status) {
    auto code = static_cast<unsigned long>(status);
    if (texts == Texts::Param)
        LOG_ERROR("Error reading Port Configuration Param data from Flash: %lu:%s", code,
                  cnaGetStatusDescription(status));
    else
        LOG_ERROR("Error reading PortConfig data from Flash: %lu:%s", code, cnaGetStatusDescription(status));
}

void logWriteFailure(Texts texts, uint32_t result) {
    if (texts == Texts::Param)
        LOG_ERROR("Error writing Port Configuration Param changes to Flash: %d:%s", static_cast<int>(result),
                  zelErrorText(result));
    else
        LOG_ERROR("Error writing PortConfig changes to Flash: %d:%s", static_cast<int>(result), zelErrorText(result));
}

// Only logs; each caller picks its own status for a region that does not fit.
void logUnfitRegion(const std::vector<uint8_t>& region, uint32_t portIndex, const char* problem) {
    LOG_ERROR("Port configuration region of %zu bytes refused for port index %u: %s", region.size(), portIndex,
              problem);
}

// Folds every failure to open into one status. The device library's own result code is found only
// in the log.
uint32_t openDevice(platform::DeviceHandle& device, uint32_t deviceNumber) {
    uint32_t result = device.open(deviceNumber);
    if (result == ZE_OK) return CNA_STATUS_OK;
    LOG_ERROR("ZEOpenDevice() failed with error %d:%s", static_cast<int>(result), zelErrorText(result));
    return CNA_STATUS_SYSTEM_CALL_FAILED;
}

// The port's settings as the region holds them, for one decoding.
struct PortSettings {
    // A reference to the reader's local buffer, so the settings are valid only while `decode` runs
    // and must not be kept.
    const std::vector<uint8_t>& region;
    size_t start;
    // Offsets count from the start of the port's own section, not from the start of the region.
    uint32_t word(size_t offset) const { return readWord(region, start + offset); }
};

// Reads the region and hands the port's settings to `decode`.
// `readStatus`, when given, replaces the status of a failed read.
template <class Decode>
uint32_t readPortSettings(uint32_t portHandle, Texts texts, std::optional<uint32_t> readStatus, Decode decode) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    uint32_t status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    platform::DeviceHandle device(zelLibrary());
    status = openDevice(device, deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    std::vector<uint8_t> region;
    status = cnaReadFlashRegion(zelLibrary(), device.get(), kFlashRegionPortConfig, &region);
    if (status != CNA_STATUS_OK) {
        logReadFailure(texts, status);
        // The log line keeps the true status even when the caller gets the replacement. Failures
        // to find the port, open the device or fit the region are not replaced.
        return readStatus.value_or(status);
    }
    // A null answer means that the region fits. This has to come before `decode`, which reads at
    // offsets computed from the port index without checking them again.
    if (const char* problem = portConfigUnreadable(region, portIndex)) {
        logUnfitRegion(region, portIndex, problem);
        return CNA_STATUS_FLASH_DATA_INVALID;
    }
    decode(PortSettings{region, portSettingsOffset(portIndex)});
    return CNA_STATUS_OK;
}

// Reads the region under the adapter's flash lock, lets `change` compute
// the new value of the word at `offset` of the port's settings, and writes
// the region back when it differs.
template <class Change>
uint32_t changePortSetting(uint32_t portHandle, Texts texts, size_t offset, Change change) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    uint32_t status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    std::shared_ptr<PortData> record;
    // Needed for the serial number that names the flash lock. Any failure to find the record is
    // reported as an invalid handle.
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    platform::DeviceHandle device(zelLibrary());
    status = openDevice(device, deviceNumber);
    if (status != CNA_STATUS_OK) return status;

    // Must be taken before the read and is held until the function returns. If it were taken only
    // for the write, a change stored by someone else after our read would be overwritten with the
    // old bytes.
    AdapterFlashLock lock(record->serialNumber);
    std::vector<uint8_t> region;
    status = cnaReadFlashRegion(zelLibrary(), device.get(), kFlashRegionPortConfig, &region);
    if (status != CNA_STATUS_OK) {
        logReadFailure(texts, status);
        return status;
    }
    if (const char* problem = portConfigUnwritable(region, portIndex)) {
        logUnfitRegion(region, portIndex, problem);
        // A setter reports an unfit region as a read error, where the getters answer
        // CNA_STATUS_FLASH_DATA_INVALID.
        return CNA_STATUS_FLASH_READ_ERROR;
    }
    const size_t at = portSettingsOffset(portIndex) + offset;
    const uint32_t stored = readWord(region, at);
    const uint32_t wanted = change(stored);
    // Storing the value already there is a success that writes no flash. The `change` functions
    // rely on this: to leave a setting alone, they return the word they were given.
    if (wanted == stored) return CNA_STATUS_OK;
    writeWord(region, at, wanted);
    // Has to follow writeWord and precede the write, or the region would go to flash with
    // checksums made for the old word.
    status = sealPortConfigChecksums(region);
    if (status != CNA_STATUS_OK) return status;
    uint32_t result = writePortConfigRegion(zelLibrary(), device.get(), region);
    if (result != ZE_OK) {
        logWriteFailure(texts, result);
        return CNA_STATUS_FLASH_WRITE_ERROR;
    }
    return CNA_STATUS_OK;
}

uint32_t pauseMode(uint32_t flags) { return (flags & kPauseModeMask) >> kPauseModeShift; }
// The mode is not masked, so it must be 0 to 3; a larger one would spill into bit 7. Flags of 0x50
// with mode 1 become 0x30: the pause bits change and the DCBX bit stays.
uint32_t withPauseMode(uint32_t flags, uint32_t mode) { return (flags & ~kPauseModeMask) | (mode << kPauseModeShift); }

// The getters know only these two codes, so a pause direction of its own is never reported.
uint32_t flowOption(bool on) { return on ? CNA_OFFLOAD_OPTION_RX_TX : CNA_OFFLOAD_OPTION_OFF; }

// The flow-control getters: the option code of one pause mode.
uint32_t getPauseOption(uint32_t portHandle, uint32_t mode, std::optional<uint32_t> readStatus, uint32_t* option,
                        uint32_t* effective) {
    // The stored mode must equal the one asked for, so with mode 2 in flash link flow control
    // reads as off and priority flow control as on.
    return readPortSettings(portHandle, Texts::Param, readStatus, [&](const PortSettings& settings) {
        uint32_t code = flowOption(pauseMode(settings.word(kPortSettingsFlags)) == mode);
        *option = code;
        // `effective` may be null, `option` may not. Both get the configured value from flash; the
        // link itself is not asked.
        if (effective != nullptr) *effective = code;
    });
}

// Switching one pause mode on replaces the other; switching it off clears
// both, and other codes change nothing.
uint32_t setPauseOption(uint32_t portHandle, uint32_t mode, uint32_t option) {
    // Both flow control settings share one field, so the result depends on the mode now stored.
    // Switching link flow control on turns 0x40 into 0x20, which ends priority flow control.
    // Switching link flow control off at 0x40 changes nothing, because the stored mode is the
    // other one.
    return changePortSetting(portHandle, Texts::Param, kPortSettingsFlags, [&](uint32_t flags) {
        uint32_t current = pauseMode(flags);
        if (option == CNA_OFFLOAD_OPTION_OFF && (current == mode || current == kPauseBoth))
            return withPauseMode(flags, kPauseNone);
        // With both modes stored, switching one on narrows the field to that one.
        if (option == CNA_OFFLOAD_OPTION_RX_TX && current != mode) return withPauseMode(flags, mode);
        return flags;
    });
}

// Lower-case digits without separators, as the alias key needs them: 02 00 00 AB 00 1F gives
// "020000ab001f". `mac` must hold six bytes; the text takes 12 digits and the terminating zero.
std::string macDigits(const uint8_t* mac) {
    char text[13];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// ---- FCoE linkage ------------------------------------------------------------

// What the device and the flash tell of the linkage. A failure ends this
// part with the fields filled so far; the call still goes on.
void fillLinkageFromDevice(uint32_t portHandle, uint32_t deviceNumber, uint32_t portIndex, CNA_FCOE_LINKAGE* linkage) {
    const platform::DeviceLibrary& library = zelLibrary();
    platform::DeviceHandle device(library);
    if (openDevice(device, deviceNumber) != CNA_STATUS_OK) return;
    ZE_NODE_PROPERTY node{};
    if (uint32_t result = library.getNodeProperty(device.get(), &node); result != ZE_OK) {
        LOG_ERROR("Error reading Device Node data: %d:%s", static_cast<int>(result), zelErrorText(result));
        return;
    }
    ZE_PORT_PROPERTY port{};
    // The opened device is always asked for its port 0. `portIndex` serves only to choose the
    // port's section and region in flash.
    if (uint32_t result = library.getPortProperty(device.get(), 0, &port); result != ZE_OK) {
        LOG_ERROR("Error reading Device Port data: %d:%s", static_cast<int>(result), zelErrorText(result));
        return;
    }
    // Copied before flash is touched, so the port name is still reported when the configuration
    // region cannot be read.
    std::memcpy(linkage->wwn.bytes, port.portWwn, sizeof linkage->wwn.bytes);

    std::vector<uint8_t> region;
    uint32_t status = cnaReadFlashRegion(library, device.get(), kFlashRegionPortConfig, &region);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("Error reading Port Config data from Flash: %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return;
    }
    if (const char* problem = portConfigUnreadable(region, portIndex)) {
        logUnfitRegion(region, portIndex, problem);
        return;
    }
    // Only the low byte of the word is the bitmap, with bit p standing for priority p.
    linkage->classOfServiceBitmap =
        static_cast<uint8_t>(readWord(region, portSettingsOffset(portIndex) + kPortSettingsCosBitmap) & 0xFF);
    // Set only once the port's configuration has been read. After an earlier failure it stays 0,
    // as the caller cleared the record.
    linkage->linked = 1;
    linkage->spare = 0;

    uint32_t demoAdapter = 0;
    uint32_t demoPort = 0;
    // The alias key needs the demo adapter number. A failure here also ends the function before
    // the FCoE address is read, so both the address and the alias stay zero.
    status = getDemoPortIndex(portHandle, &demoAdapter, &demoPort);
    if (status == CNA_STATUS_ACCESS_DENIED) {
        LOG_WARNING("Alias Data not found as properties file is missing");
        return;
    }
    if (status != CNA_STATUS_OK) return;

    std::vector<uint8_t> fcoe;
    // Each port has an FCoE region of its own: index 0 takes the first and any other index the
    // second.
    status = cnaReadFlashRegion(library, device.get(), portIndex == 0 ? kFlashRegionPort0Fcoe : kFlashRegionPort1Fcoe,
                                &fcoe);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("Error reading FcOE data from Flash: %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
    } else if (fcoe.size() < kFcoeMacOffset + 6) {
        LOG_ERROR("FCoE data region of %zu bytes holds no FCoE MAC address", fcoe.size());
    } else {
        // The size check before this leaves at least 70 bytes, and the address takes offsets 64 to
        // 69.
        std::memcpy(linkage->fcoeMacAddress, fcoe.data() + kFcoeMacOffset, 6);
    }

    // The alias is filed under the FCoE address rather than the port, so the address has to be in
    // the record before the key is built.
    std::string key = keys::adapter(demoAdapter, "mac.address." + macDigits(linkage->fcoeMacAddress) + ".alias");
    if (std::optional<std::string> alias = cnaDemoFindProperty(nullptr, key)) {
        // A longer alias is cut to fit, and the terminating zero then still lies inside the array.
        size_t length = std::min(alias->size(), kAliasChars);
        std::memcpy(linkage->alias, alias->data(), length);
        linkage->alias[length] = '\0';
    }
}

// Stricter than the device part: without an instance name or a WMI connection the whole linkage
// call fails. A missing object or VLANID property does not count as a failure and leaves `vlanId`
// as it was.
uint32_t readLinkageVlan(uint32_t portHandle, CNA_FCOE_LINKAGE* linkage) {
    char instanceName[256] = {};
    uint32_t status = getPortWmiNPIVInstanceName(portHandle, instanceName, sizeof instanceName);
    if (status != CNA_STATUS_OK) return status;
    WmiConnection connection;
    status = connection.connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaConnectToWMIService failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    WmiObject object =
        queryFirstObject(connection.get(), wmiInstanceQuery("TV_FibrePortNPIVAttributesV2", instanceName).c_str());
    if (object) {
        uint16_t vlan = 0;
        if (GetPropInt16(object, "VLANID", &vlan))
            linkage->vlanId = vlan;
        else
            LOG_DEBUG("Error retrieving TV_FibrePortNPIVAttributes2::VLANID parameter");
    }
    return CNA_STATUS_OK;
}

}  // namespace

// ---------------------------------------------------------------- flow control

uint32_t getFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    // The only getter that replaces the status of a failed read; the others pass on what
    // cnaReadFlashRegion answered.
    return getPauseOption(portHandle, kPauseLink, CNA_STATUS_FLASH_READ_ERROR, option, effective);
}

uint32_t setFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    return setPauseOption(portHandle, kPauseLink, option);
}

uint32_t getPriorityFlowControl(CNA_HANDLE portHandle, uint32_t* option, uint32_t* effective) {
    return getPauseOption(portHandle, kPausePriority, std::nullopt, option, effective);
}

uint32_t setPriorityFlowControl(CNA_HANDLE portHandle, uint32_t option) {
    return setPauseOption(portHandle, kPausePriority, option);
}

// ---------------------------------------------------------------- DCBX enable

uint32_t getDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return readPortSettings(portHandle, Texts::Config, std::nullopt, [&](const PortSettings& settings) {
        *enabled = (settings.word(kPortSettingsFlags) & kDcbxEnabledBit) != 0 ? 1 : 0;
    });
}

uint32_t setDCBXEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    // Changes bit 4 alone, since the same word holds the pause mode: enabling turns 0x40 into
    // 0x50. Any value other than 0 enables.
    return changePortSetting(portHandle, Texts::Config, kPortSettingsFlags, [&](uint32_t flags) {
        return enable != 0 ? flags | kDcbxEnabledBit : flags & ~kDcbxEnabledBit;
    });
}

// ---------------------------------------------------------------- FCoE class of service

// The lowest priority in the bitmap; 0 when it names none.
uint32_t getFCTrafficCOS(CNA_HANDLE portHandle, uint8_t* classOfService) {
    return readPortSettings(portHandle, Texts::Config, std::nullopt, [&](const PortSettings& settings) {
        // Masking to eight bits also bounds the search below: a bitmap that is not 0 has a bit
        // among 0 to 7. A bitmap of 0x28 (priorities 3 and 5) gives 3.
        uint32_t bitmap = settings.word(kPortSettingsCosBitmap) & 0xFF;
        uint8_t lowest = 0;
        while (bitmap != 0 && (bitmap & (1u << lowest)) == 0) ++lowest;
        *classOfService = bitmap != 0 ? lowest : 0;
    });
}

// A class of service above 7 leaves FCoE on no priority.
uint32_t setFCTrafficCOS(CNA_HANDLE portHandle, uint8_t classOfService) {
    return changePortSetting(portHandle, Texts::Config, kPortSettingsCosBitmap, [&](uint32_t word) {
        // One bit replaces the whole bitmap, so priorities set before are dropped: class 3 stores
        // 0x08. The range test comes before the shift because shifting by 32 or more is undefined.
        uint32_t bitmap = classOfService < 8 ? 1u << classOfService : 0;
        // The upper 24 bits of the word are not part of the bitmap and are kept.
        return (word & ~0xFFu) | bitmap;
    });
}

// ---------------------------------------------------------------- FCoE bandwidth

uint32_t getBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    return readPortSettings(portHandle, Texts::Param, std::nullopt, [&](const PortSettings& settings) {
        // A word of 0x3B2 reads as strict priority on (0x80), class of service 3 (0x300) and 50
        // percent (0x32). Only the five fields stored in this word are filled; the priority group
        // ids and the other members of the record are left as the caller had them.
        uint32_t word = settings.word(kPortSettingsBandwidth);
        config->strictPriority = (word & kStrictPriorityBit) != 0 ? 1 : 0;
        config->fcoeClassOfService = static_cast<uint8_t>((word & kClassOfServiceMask) >> kClassOfServiceShift);
        config->fcoeBandwidthPercent = static_cast<uint8_t>(word & kBandwidthPercentMask);
        config->bandwidthFlag1 = (word & kBandwidthFlag1Bit) != 0 ? 1 : 0;
        config->bandwidthFlag2 = (word & kBandwidthFlag2Bit) != 0 ? 1 : 0;
    });
}

// The percent and class of service were refused above their ranges before
// the branch.
uint32_t setBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG config) {
    // Each number is masked to its own bits, so that a value out of range could not run into the
    // neighbouring fields. The fields do not depend on the stored word and are built once, before
    // the lock is taken.
    uint32_t fields =
        (config.fcoeBandwidthPercent & kBandwidthPercentMask) | (config.strictPriority != 0 ? kStrictPriorityBit : 0) |
        ((static_cast<uint32_t>(config.fcoeClassOfService) << kClassOfServiceShift) & kClassOfServiceMask) |
        (config.bandwidthFlag1 != 0 ? kBandwidthFlag1Bit : 0) | (config.bandwidthFlag2 != 0 ? kBandwidthFlag2Bit : 0);
    return changePortSetting(portHandle, Texts::Param, kPortSettingsBandwidth,
                             [&](uint32_t word) { return (word & ~kBandwidthFields) | fields; });
}

// ---------------------------------------------------------------- configured DCBX parameters

uint32_t readPortDcbxParamBlock(uint32_t portHandle, uint8_t* block, size_t size) {
    return readPortSettings(portHandle, Texts::Config, std::nullopt, [&](const PortSettings& settings) {
        // Copied as raw bytes with no change of byte order; fillBandwidthFlags puts its word
        // together low byte first. A `size` beyond the block leaves the rest of the caller's
        // buffer untouched.
        std::memcpy(block, settings.region.data() + settings.start + kPortSettingsDcbxBlock,
                    std::min(size, kPortDcbxBlockBytes));
    });
}

// ---------------------------------------------------------------- FCoE linkage

uint32_t getFCoELinkage(CNA_HANDLE portHandle, CNA_FCOE_LINKAGE** linkages, uint32_t* count) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    uint32_t status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    CNA_FCOE_LINKAGE linkage;
    // The device part may stop at any step without telling, so every field it did not reach must
    // already read as zero.
    std::memset(&linkage, 0, sizeof linkage);
    // Returns no status on purpose of the interface: a device or flash failure shows only as zero
    // fields and a log line, while the VLAN step that follows can fail the call.
    fillLinkageFromDevice(portHandle, deviceNumber, portIndex, &linkage);
    status = readLinkageVlan(portHandle, &linkage);
    if (status != CNA_STATUS_OK) return status;
    // Allocated after the last step that can fail, so an error leaves nothing for the caller to
    // free and both outputs unchanged. On success the released block, one record long, belongs to
    // the caller.
    CallerBlock<CNA_FCOE_LINKAGE> block = allocateCallerRecords<CNA_FCOE_LINKAGE>(1);
    if (!block) return CNA_STATUS_NO_MEMORY;
    *block = linkage;
    *linkages = block.release();
    *count = 1;
    return CNA_STATUS_OK;
}

}  // namespace cna::device
